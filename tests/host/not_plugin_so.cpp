// A shared library that is not a plug-in: it exports only an unrelated function.
extern "C" __attribute__((visibility("default"))) int not_a_plugin(int x) { return x + 1; }

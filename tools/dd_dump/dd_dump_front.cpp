// dd-dump: runs dd-dump-dcf (for --dcf, the DCF build of the reader) or dd-dump-eds (for
// --eds, the EDS build) from its own folder with the same arguments.
//
//   dd-dump --dcf FILE [--node N]      dd-dump --eds FILE [--node N]
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* build = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dcf") == 0)
            build = "dcf";
        else if (std::strcmp(argv[i], "--eds") == 0)
            build = "eds";
    }
    if (!build) {
        std::fprintf(stderr,
                     "dd-dump: missing --dcf FILE or --eds FILE (usage: dd-dump --dcf|--eds FILE [--node N])\n");
        return 2;
    }
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        self[n] = '\0';
        dir = self;
        dir.erase(dir.rfind('/'));
    }
    const std::string target = dir + "/dd-dump-" + build;
    argv[0] = const_cast<char*>(target.c_str());
    execv(target.c_str(), argv);
    std::fprintf(stderr, "dd-dump: can not run %s\n", target.c_str());
    return 2;
}

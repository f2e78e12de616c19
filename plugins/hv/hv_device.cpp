// Identity check, status and emergency texts, SDO error text and SDO access of the
// high-voltage power supplies.
#include "hv_device.h"
#include <glib.h>
#include "co_core.h"
#include "co_sdo.h"
#include "kit_code_text.h"
#include "le_bytes.h"

const char HV_TEXT_UNDEFINED[] = "Не определен";

// printf-style formats for the kit's status lines; the fourth takes the object index as four hex
// digits and the sub-index as two.
const StWording hv_wording = {
    "Ошибка CAN узла %-1i",       "Не возможно отправить данные в CAN сеть",
    "Ошибка CAN сети %-1i",       "Индекс объектного словаря %04Xh, суб-индекс %02Xh:   ",
    "Ошибка SDO транзакции %-1i",
};

namespace {

// Looked up only for codes whose high byte is not 00h: hv_emcy_description answers the 00xxh codes
// itself.
constexpr KitCodeText<uint16_t> emcy_texts[] = {
    {0x8181, "CAN hardware overrun"},
    {0x8180, "CAN software overrun"},
    {0x8182, "CAN error warning limit"},
    {0x8183, "CAN write timeout"},
    {HV_PSU_EMCY_OVERCURRENT, "Превышен максимальный ток нагрузки"},
    {HV_PSU_EMCY_SETPOINT_LIMIT, "Превышено ограничение уставки напряжения"},
    {0x3381, "Превышено допустимое напряжение источника"},
    {0x3382, "Превышен диапазон управления ЦАП"},
    {0x3383, "Потеря управления напряжением"},
    {0x4280, "Превышена температура контроллера"},
    {0x338F, "Источник в режиме безопасного останова"},
    {0xFF80, "Источник находится в режиме ошибки по профилю CiA 401"},
    {0xFF81, "Высокое отключено"},
    {0xFF82, "Превышена выходная мощность источника"},
};

// Serves both hv_status_text and the exported hv_node_errors table, so the two always show the
// same wording.
constexpr StCodeText node_error_texts[] = {
    {ST_NODE_NO_BOOTUP, "Неподходящий номер CAN узла"},
    {ST_NODE_WRONG_DEVICE, "Неподходящее CANopen устройство"},
    {ST_NODE_NMT_STATE, "Неподходящий NMT статус устройства"},
};

// The abort entry formats the 32-bit abort code as eight hex digits.
constexpr StCodeText sdo_cause_texts[] = {
    {CO_ERR_ABORTED, "Получен SDO аборт код %08Xh"},
    {CO_ERR_TIMEOUT, "Тайм-аут SDO транзакции"},
};

// Object of the last hv_sdo_read / hv_sdo_write, named by the SDO error text.
uint16_t last_index = 0;
// Set before each transfer, even one that then fails, so the error text names the object of the
// latest read or write, whichever it was.
uint8_t last_subindex = 0;

}  // namespace

// Only device type, vendor and product are compared; the serial number is never read.
bool hv_identity_ok(const HvIdentity& id) { return hv_psu_identity_ok(id.device_type, id.vendor_id, id.product_code); }

const StTable<StCodeText> hv_node_errors = st_table(node_error_texts);
const StTable<StCodeText> hv_sdo_causes = st_table(sdo_cause_texts);

const char* hv_status_text(int16_t status) {
    // This code has no entry in node_error_texts, so it is answered before the table lookup.
    if (status == HV_EVENT_PDO_LENGTH) return "Неверная длина принятого PDO";
    return kit_code_text(node_error_texts, status);
}

// 0000h and every other 00xxh code count as a reset, while 0080h (readings stopped) and codes such
// as 2381h do not.
bool hv_emcy_is_error_reset(uint16_t code) { return (code >> 8) == 0 && code != HV_PSU_EMCY_MEASURING_OFF; }

const char* hv_emcy_description(uint16_t code) {
    if (code == HV_PSU_EMCY_MEASURING_OFF) return "Запрещена автоматическая передача данных измерений";
    if (hv_emcy_is_error_reset(code)) return "Сброс ошибки";
    return kit_code_text(emcy_texts, code, "???");
}

void hv_emcy_line(char* out, size_t size, uint16_t code, uint8_t error_register) {
    if (out == nullptr || size == 0) return;
    // g_snprintf cuts the line to `size` bytes and always terminates it.
    g_snprintf(out, size, "%s %04Xh;    %s;    %s %02Xh", "Принято срочное сообщение", static_cast<unsigned>(code),
               hv_emcy_description(code), "Регистр ошибок", static_cast<unsigned>(error_register));
}

void hv_sdo_error_text(char* out, size_t size, uint16_t index, uint8_t subindex, int16_t result, uint32_t abort_code) {
    if (out == nullptr || size == 0) return;
    st_sdo_text(hv_wording, hv_sdo_causes, StSdoError{index, subindex, result, abort_code}, out, size);
}

// Pairs the object saved here with the outcome the SDO layer leaves in co_sdo_result and
// co_sdo_abort_code; the pair only means something after an hv_sdo_read or hv_sdo_write.
StSdoError hv_sdo_last_error() { return {last_index, last_subindex, co_sdo_result, co_sdo_abort_code}; }

void hv_sdo_error_text(char* out, size_t size) {
    const StSdoError e = hv_sdo_last_error();
    hv_sdo_error_text(out, size, e.index, e.subindex, e.result, e.abort_code);
}

int16_t hv_sdo_read(uint16_t index, uint8_t subindex, uint32_t* value, uint32_t size) {
    uint8_t buf[4] = {};
    // The size is clamped to 4 so the transfer fits the buffer.
    if (size > sizeof buf) size = sizeof buf;
    last_index = index;
    last_subindex = subindex;
    // An answer with fewer bytes leaves the rest of the buffer 0: the value is zero-extended.
    const int16_t rc = co_sdo_read(index, subindex, buf, size);
    // Decoded little-endian over the requested size: with size 2 and bytes 34 12, *value is
    // 0x1234.
    if (value != nullptr) *value = rc == CO_OK ? static_cast<uint32_t>(le_uint(buf, size)) : 0;
    return rc;
}

int16_t hv_sdo_write(uint16_t index, uint8_t subindex, uint32_t value, uint32_t size) {
    uint8_t buf[4];
    // All four bytes are encoded and only the first `size` are sent, so the high bytes of a value
    // wider than size are dropped: 0x00011234 with size 2 sends 34 12.
    le_put_u32(buf, value);
    if (size > sizeof buf) size = sizeof buf;
    last_index = index;
    last_subindex = subindex;
    return co_sdo_write(index, subindex, buf, size);
}

int16_t hv_read_identity(HvIdentity* id) {
    // Zeroed so that fields not reached after a failure read 0: when the vendor read fails, *id
    // still holds the device type, with vendor and product 0.
    HvIdentity got{};
    int16_t rc = hv_sdo_read(HV_OBJ_DEVICE_TYPE, 0, &got.device_type, 4);
    if (rc == CO_OK) rc = hv_sdo_read(HV_OBJ_IDENTITY, 1, &got.vendor_id, 4);
    if (rc == CO_OK) rc = hv_sdo_read(HV_OBJ_IDENTITY, 2, &got.product_code, 4);
    // *id is written even on failure, so a caller that checks only the fields still gets defined
    // values.
    if (id != nullptr) *id = got;
    return rc;
}

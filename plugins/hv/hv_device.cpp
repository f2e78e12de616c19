// Identity check, status and emergency texts, SDO error text and SDO access of the
// high-voltage power supplies.
#include "hv_device.h"
#include <glib.h>
#include "co_core.h"
#include "co_sdo.h"
#include "kit_code_text.h"

const char HV_TEXT_UNDEFINED[] = "Не определен";

namespace {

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

constexpr KitCodeText<int16_t> status_texts[] = {
    {HV_EVENT_PDO_LENGTH, "Неверная длина принятого PDO"},
    {HV_ST_WRONG_DEVICE, "Неподходящее CANopen устройство"},
    {HV_ST_NMT_STATE, "Неподходящий NMT статус устройства"},
};

// Object of the last hv_sdo_read / hv_sdo_write, named by the SDO error text.
uint16_t last_index = 0;
uint8_t last_subindex = 0;

uint32_t get_le(const uint8_t* p, uint32_t size) {
    uint32_t v = 0;
    for (uint32_t i = size; i-- > 0;) v = v << 8 | p[i];
    return v;
}

}  // namespace

bool hv_identity_ok(const HvIdentity& id) {
    return hv_psu_identity_ok(id.device_type, id.vendor_id, id.product_code);
}

const char* hv_status_text(int16_t status) {
    return kit_code_text(status_texts, status);
}

bool hv_emcy_is_error_reset(uint16_t code) { return (code >> 8) == 0 && code != HV_PSU_EMCY_MEASURING_OFF; }

const char* hv_emcy_description(uint16_t code) {
    if (code == HV_PSU_EMCY_MEASURING_OFF) return "Запрещена автоматическая передача данных измерений";
    if (hv_emcy_is_error_reset(code)) return "Сброс ошибки";
    return kit_code_text(emcy_texts, code, "???");
}

void hv_emcy_line(char* out, size_t size, uint16_t code, uint8_t error_register) {
    if (out == nullptr || size == 0) return;
    g_snprintf(out, size, "%s %04Xh;    %s;    %s %02Xh", "Принято срочное сообщение",
               static_cast<unsigned>(code), hv_emcy_description(code), "Регистр ошибок",
               static_cast<unsigned>(error_register));
}

void hv_sdo_error_text(char* out, size_t size, uint16_t index, uint8_t subindex, int16_t result,
                       uint32_t abort_code) {
    if (out == nullptr || size == 0) return;
    const int n = g_snprintf(out, size, "%s %04Xh, %s %02Xh:   ", "Индекс объектного словаря",
                             static_cast<unsigned>(index), "суб-индекс", static_cast<unsigned>(subindex));
    if (n < 0 || static_cast<size_t>(n) >= size) return;
    char* tail = out + n;
    const size_t room = size - static_cast<size_t>(n);
    if (result == CO_ERR_ABORTED)
        g_snprintf(tail, room, "%s %08Xh", "Получен SDO аборт код", static_cast<unsigned>(abort_code));
    else if (result == CO_ERR_TIMEOUT)
        g_snprintf(tail, room, "%s", "Тайм-аут SDO транзакции");
    else
        g_snprintf(tail, room, "%s %-1i", "Ошибка SDO транзакции", static_cast<int>(result));
}

void hv_sdo_error_text(char* out, size_t size) {
    hv_sdo_error_text(out, size, last_index, last_subindex, co_sdo_result, co_sdo_abort_code);
}

int16_t hv_sdo_read(uint16_t index, uint8_t subindex, uint32_t* value, uint32_t size) {
    uint8_t buf[4] = {};
    if (size > sizeof buf) size = sizeof buf;
    last_index = index;
    last_subindex = subindex;
    // An answer with fewer bytes leaves the rest of the buffer 0: the value is zero-extended.
    const int16_t rc = co_sdo_read(index, subindex, buf, size);
    if (value != nullptr) *value = rc == CO_OK ? get_le(buf, size) : 0;
    return rc;
}

int16_t hv_sdo_write(uint16_t index, uint8_t subindex, uint32_t value, uint32_t size) {
    uint8_t buf[4];
    for (uint32_t i = 0; i < sizeof buf; ++i) buf[i] = static_cast<uint8_t>(value >> (8 * i));
    if (size > sizeof buf) size = sizeof buf;
    last_index = index;
    last_subindex = subindex;
    return co_sdo_write(index, subindex, buf, size);
}

int16_t hv_read_identity(HvIdentity* id) {
    HvIdentity got{};
    int16_t rc = hv_sdo_read(HV_OBJ_DEVICE_TYPE, 0, &got.device_type, 4);
    if (rc == CO_OK) rc = hv_sdo_read(HV_OBJ_IDENTITY, 1, &got.vendor_id, 4);
    if (rc == CO_OK) rc = hv_sdo_read(HV_OBJ_IDENTITY, 2, &got.product_code, 4);
    if (id != nullptr) *id = got;
    return rc;
}

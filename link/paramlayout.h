#ifndef PARAMLAYOUT_H
#define PARAMLAYOUT_H

// Where each parameter identifier lives in param_t and how wide it is. Kept
// beside the records so the simulator and the command handler, which link no
// console code, and the parameter table share one mapping.

#include "link/msgtypes.h"

struct ParamSlot {
    int identifier;
    int byte;   // offset in param_t
    int width;  // 1 or 4 bytes, 4 little-endian
};

constexpr ParamSlot PARAM_SLOTS[] = {
    {46, PB_SLEEP_DELAY, 1},   {47, PB_SHUTDOWN_DELAY, 1}, {48, PB_INIT_CURRENT, 1},
    {49, PB_RUN_SPEED, 4},     {50, PB_RUN_ACCEL, 4},      {51, PB_MOTOR_TYPE, 1},
    {52, PB_RUNNING_MOTOR, 1}, {53, PB_ENCODER, 1},        {54, PB_DIRECTION, 1},
    {55, PB_MOTOR_MANUF, 1},   {79, PB_EXT_AXES, 1},       {81, PB_BUZZER, 1},
    {84, PB_EXT_LENS, 1},
};
constexpr int PARAM_SLOT_COUNT = int(sizeof PARAM_SLOTS / sizeof PARAM_SLOTS[0]);

// The slot of an identifier; byte -1 and width 0 for one the unit does not have.
constexpr ParamSlot paramSlotOf(int identifier)
{
    for (const ParamSlot& slot : PARAM_SLOTS) {
        if (slot.identifier == identifier)
            return slot;
    }
    return {identifier, -1, 0};
}

inline uint32_t readParamSlot(const param_t& p, const ParamSlot& slot)
{
    return slot.width == 4 ? readLe32(p.bytes + slot.byte) : p.bytes[slot.byte];
}

inline void writeParamSlot(param_t& p, const ParamSlot& slot, uint32_t value)
{
    if (slot.width == 4)
        writeLe32(p.bytes + slot.byte, value);
    else
        p.bytes[slot.byte] = uint8_t(value);
}

#endif

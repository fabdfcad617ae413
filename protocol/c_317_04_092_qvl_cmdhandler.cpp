/*
 * Gives each message for the lens-motor controller its wire length, names the three messages that
 * open a connection, makes the status message the idle poll, and builds parameter payloads. The
 * payload layout is: byte 1 holds the identifier, byte 2 the operation, and bytes 3..6 a
 * little-endian 32-bit value.
 */
#include "protocol/c_317_04_092_qvl_cmdhandler.h"

#include "link/paramlayout.h"

#include <QtDebug>

int C_317_04_092_QVL_CmdHandler::PrcCmdToDevice(MsgD_t* msg, uint32_t* flags)
{
    *flags = 0;
    switch (msg->type) {
    case ID_VERSION:
    case ID_STATUS:
        msg->length = 10;
        return 0;
    case ID_PARAM:
        switch (msg->payload[2]) {
        case PARAM_READ:
        case PARAM_READ_ALL:
            msg->length = 17;
            return 0;
        case PARAM_WRITE:
            msg->length = 17;
            qDebug() << "PARAM_WRITE";
            // The manager only tests for -1, so 2 still sends the write like 0 does.
            return 2;
        default:
            // No part of the tool builds another operation; refusing it keeps a
            // stale length from an earlier frame off the wire.
            return -1;
        }
    case ID_STM_PROG:
        msg->length = 10;
        *flags = 1;
        return 0;
    case ID_COMMAND:
        msg->length = 12;
        qDebug().noquote() << QString::asprintf("ID_COMMAND: %04X", unsigned(readLe16(msg->payload)));
        return 0;
    default:
        return -1;
    }
}

int C_317_04_092_QVL_CmdHandler::GetInitMessages(QList<int>* types, QList<payload>* payloads)
{
    types->clear();
    payloads->clear();
    payload zero{};
    types->append(ID_VERSION);
    payloads->append(zero);
    types->append(ID_STATUS);
    payloads->append(zero);
    payload read{};
    read[1] = 0;
    read[2] = PARAM_READ;
    types->append(ID_PARAM);
    payloads->append(read);
    return 0;
}

int C_317_04_092_QVL_CmdHandler::GetPollType()
{
    return ID_STATUS;
}

int C_317_04_092_QVL_CmdHandler::BuildParamWrite(int id, param_t params, MsgD_t* msg)
{
    // An identifier without a place in the image is written as 0.
    const ParamSlot slot = paramSlotOf(id);
    // The identifier is cut to one byte in payload[1]. The returned value is exactly what bytes
    // 3..6 carry, for example 0 for an identifier without a slot.
    const int32_t value = slot.byte < 0 ? 0 : int32_t(readParamSlot(params, slot));
    msg->type = ID_PARAM;
    msg->payload[0] = 0;
    msg->payload[1] = uint8_t(id);
    msg->payload[2] = PARAM_WRITE;
    writeLe32(msg->payload + 3, uint32_t(value));
    return value;
}

void C_317_04_092_QVL_CmdHandler::BuildParamReadAll(MsgD_t* msg)
{
    msg->type = ID_PARAM;
    msg->payload[0] = 0;
    msg->payload[1] = 0;
    msg->payload[2] = PARAM_READ_ALL;
    writeLe32(msg->payload + 3, 0);
}

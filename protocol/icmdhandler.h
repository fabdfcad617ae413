#ifndef ICMDHANDLER_H
#define ICMDHANDLER_H

// What the generic communication manager asks of a product: which messages
// may be sent and how long they are, which messages open a connection, the
// idle poll, and how parameter messages are built.

#include "link/msgtypes.h"

#include <QList>
#include <array>
#include <cstdint>

using payload = std::array<uint8_t, MSGD_PAYLOAD_SIZE>;

class ICmdHandler
{
public:
    // Sets the frame length and flags (bit 0: pause the manager after sending).
    // Returns -1 when the message must not be sent.
    virtual int PrcCmdToDevice(MsgD_t* msg, uint32_t* flags)
    {
        (void)msg;
        (void)flags;
        return 0;
    }
    virtual int GetInitMessages(QList<int>* types, QList<payload>* payloads)
    {
        (void)types;
        (void)payloads;
        return 0;
    }
    virtual int GetPollType() { return 0; }
    virtual int BuildParamWrite(int id, param_t params, MsgD_t* msg)
    {
        (void)id;
        (void)params;
        (void)msg;
        return 0;
    }
    virtual void BuildParamReadAll(MsgD_t* msg) { (void)msg; }

protected:
    // Handlers are owned and deleted through their concrete type only.
    ~ICmdHandler() = default;
};

#endif

/*
 * Declares the handler that overrides all five ICmdHandler hooks with this controller's lengths,
 * opening messages, poll type and parameter payloads.
 */
#ifndef C_317_04_092_QVL_CMDHANDLER_H
#define C_317_04_092_QVL_CMDHANDLER_H

#include "protocol/icmdhandler.h"

// The lens-motor controller's message catalogue.
class C_317_04_092_QVL_CmdHandler final : public ICmdHandler
{
public:
    int PrcCmdToDevice(MsgD_t* msg, uint32_t* flags) override;
    int GetInitMessages(QList<int>* types, QList<payload>* payloads) override;
    int GetPollType() override;
    int BuildParamWrite(int id, param_t params, MsgD_t* msg) override;
    void BuildParamReadAll(MsgD_t* msg) override;
};

#endif

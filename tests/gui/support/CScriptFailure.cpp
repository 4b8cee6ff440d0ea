#include "CScriptFailure.h"

#include <gtest/gtest.h>

namespace {
CScriptFailure::Hook& Installed()
{
    static CScriptFailure::Hook hook;
    return hook;
}
}  // namespace

void CScriptFailure::Report(const std::string& message)
{
    if (Installed())
        Installed()(message);
    else
        ADD_FAILURE() << message;
}

void CScriptFailure::SetHook(Hook hook)
{
    Installed() = std::move(hook);
}

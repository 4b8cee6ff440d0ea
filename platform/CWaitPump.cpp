#include "CWaitPump.h"

#include <mutex>
#include <thread>

namespace {

std::mutex g_mutex;
CWaitPump* g_pump = nullptr;
std::thread::id g_thread;

}  // namespace

void CWaitPump::Install(CWaitPump* pump)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pump = pump;
    g_thread = std::this_thread::get_id();
}

CWaitPump* CWaitPump::ForThisThread()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pump && g_thread == std::this_thread::get_id() ? g_pump : nullptr;
}

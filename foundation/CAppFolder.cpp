#include "CAppFolder.h"

#include "../platform/CNetworkCheck.h"
#include "../platform/CPlatformFile.h"

#include <mutex>

namespace {

std::mutex g_overrideMutex;
std::string g_override;

// Drops trailing separators so "<folder>//AppConfig.ini" never starts at the root by accident;
// the root itself stays "/".
std::string WithoutTrailingSeparator(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

}  // namespace

std::string CAppFolder::Get()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_override.empty())
            return g_override;
    }
    const std::string home = CPlatformFile::GetEnv("CORVINADEX_HOME");
    if (!home.empty())
        return WithoutTrailingSeparator(home);
    const std::string exe = CPlatformFile::ExecutablePath();
    // Without a known executable path, use the working folder rather than the root.
    if (exe.empty())
        return ".";
    std::string folder = FolderOfPath(exe);
    return folder.empty() ? std::string("/") : folder;
}

std::string CAppFolder::FolderOfPath(const std::string& executablePath)
{
    size_t cut = executablePath.find_last_of("/\\");
    if (cut == std::string::npos)
        return executablePath;
    return executablePath.substr(0, cut);
}

void CAppFolder::SetOverride(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_override = folder.empty() ? std::string() : WithoutTrailingSeparator(folder);
}

std::uint32_t CAppFolder::UserIdNumber(std::uint64_t userId)
{
    const std::uint32_t upper = static_cast<std::uint32_t>(userId >> 32);
    return upper != 0 ? upper : static_cast<std::uint32_t>(userId & 0xFFFFFFFFu);
}

std::string CAppFolder::UserIdText(std::uint64_t userId)
{
    return std::to_string(UserIdNumber(userId));
}

int CAppFolder::InternetCheck()
{
    return CNetworkCheck::InternetCheck();
}

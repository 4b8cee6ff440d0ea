// The logic of corvinadex-config: points an installed client at a gateway by writing the
// transport entries of AppConfig.ini through the real configuration store and cipher.
// Single-threaded; used by the command-line program and its tests.
#pragma once
#include <string>
#include <vector>

class CClientConfigTool {
public:
    // Runs the tool with the arguments after the program name. Output for the user goes
    // to `out`, errors to `err`. Returns the process exit code: 0 done, 1 a setting could
    // not be used or written, 2 bad command line.
    static int Run(const std::vector<std::string>& args, std::string& out, std::string& err);

    // Longest value the enciphered entries can hold: a longer one would need a line break
    // in its Base64 form, which an ini value cannot carry.
    static constexpr std::size_t kMaxSecureValue = 47;

    static std::string Usage();
};

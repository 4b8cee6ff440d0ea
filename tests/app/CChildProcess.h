// Runs a program for a test: fork/exec with extra or removed environment variables, its
// standard output and error captured to files in a temporary folder, a wait with a time
// limit and a kill when the limit passes (also in the destructor). Test-only helper.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class CChildProcess {
public:
    CChildProcess()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cvx-child-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        m_strDir = pattern;
    }
    ~CChildProcess()
    {
        Kill();
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Sets (value given) or removes (nullptr) an environment variable of the child.
    void SetEnv(const std::string& name, const char* value)
    {
        if (value)
            m_env[name] = value;
        else
            m_env[name] = std::string(1, '\0');
    }

    // Starts argv[0] (a path) with the arguments. False when fork fails.
    bool Start(const std::vector<std::string>& args)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (!m_env.count(name))
                env.push_back(entry);
        }
        for (const auto& [name, value] : m_env)
            if (value != std::string(1, '\0'))
                env.push_back(name + "=" + value);
        std::vector<std::string> argCopy = args;
        std::vector<char*> argv, envp;
        for (std::string& a : argCopy)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string out = m_strDir + "/stdout", err = m_strDir + "/stderr";
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(outFd);
        ::close(errFd);
        return true;
    }

    // Waits up to `seconds`. True with the exit status (waitpid form) when the child ended.
    bool Wait(int seconds, int& status)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_pid > 0) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool IsRunning() const { return m_pid > 0; }
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    std::string Stdout() const { return Read(m_strDir + "/stdout"); }
    std::string Stderr() const { return Read(m_strDir + "/stderr"); }

    // Runs a shell command line and returns its standard output (for xdotool queries).
    static std::string Capture(const std::string& command)
    {
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            ::pclose(pipe);
        }
        return output;
    }

private:
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_strDir;
    std::map<std::string, std::string> m_env;
    pid_t m_pid = -1;
};

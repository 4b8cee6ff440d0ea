// A temporary folder for one test, removed with its contents at the end of the scope, and
// the small file helpers the form tests share.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

class FormTestDir {
public:
    FormTestDir()
    {
        std::string pattern = "/tmp/cvx-form-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~FormTestDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    FormTestDir(const FormTestDir&) = delete;
    FormTestDir& operator=(const FormTestDir&) = delete;

    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

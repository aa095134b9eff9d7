/*
 * The constructor makes a randomly named folder under the system's temporary directory and the
 * destructor removes it with all it holds, so a test's files last no longer than its CsvTempDir
 * object.
 */
#pragma once
// A private folder per test with helpers to write and read whole files as bytes.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

class CsvTempDir {
public:
    CsvTempDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("csvtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~CsvTempDir()
    {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    CsvTempDir(const CsvTempDir&) = delete;
    CsvTempDir& operator=(const CsvTempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& file, const std::string& bytes)
{
    // Binary mode keeps CR, LF and NUL bytes from being translated on the way to disk.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#pragma once
// Helpers shared by the tests of the template sources: a scratch folder with
// files written by the test, and a recording stand-in for the web service.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/IModelClient.h"

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "x12tools-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return _path; }

    // Writes a file below the folder and returns its full path.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::filesystem::path path = std::filesystem::path(_path) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

private:
    std::string _path;
};

// Records the calls it gets and answers each with the same bytes.
class RecordingClient : public Rov::Uridodu::IModelClient {
public:
    explicit RecordingClient(std::string answer) : _answer(std::move(answer)) {}

    std::future<Rov::Uridodu::FormatBytes> GetFormat(std::string_view format, std::string_view agency,
                                                     std::string_view version, std::string_view message,
                                                     std::string_view model) const override {
        {
            std::lock_guard lock(_mutex);
            _calls.push_back(std::string(format) + "|" + std::string(agency) + "|" + std::string(version) + "|" +
                             std::string(message) + "|" + std::string(model));
        }
        std::promise<Rov::Uridodu::FormatBytes> answer;
        answer.set_value(Rov::Uridodu::FormatBytes(_answer.begin(), _answer.end()));
        return answer.get_future();
    }

    // "format|agency|version|message|model" per call.
    std::vector<std::string> Calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }

private:
    std::string _answer;
    mutable std::mutex _mutex;
    mutable std::vector<std::string> _calls;
};

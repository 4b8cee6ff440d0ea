// Test form of CFileChooser: records each request (title, filter, preset file, mode) and answers
// from a queue with a path, a cancel or a failure. An unscripted request is reported
// through CScriptFailure and answered as cancelled.
#pragma once
#include "../../../platform/gui/CFileChooser.h"

#include <deque>
#include <string>
#include <vector>

class CScriptedFileChooser : public CFileChooser {
public:
    struct Request {
        std::string title, filter, presetFile;
        Mode mode = Mode::Open;
    };

    Result Choose(Mode mode, const std::string& title, const std::string& filter,
                  const std::string& presetFile, std::string& path,
                  std::string& error) override;

    void PickNext(const std::string& path);
    void CancelNext();
    void FailNext(const std::string& error);

    std::vector<Request> m_vRequests;

private:
    struct Answer {
        Result result;
        std::string text;
    };
    std::deque<Answer> m_dqAnswers;
};

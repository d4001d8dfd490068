#pragma once

#include "platform/messages.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace test {

// Records every box, passing text and notice, and answers boxes from a script
// (OK, or No for a question, when the script is empty). Installs itself while alive.
class scripted_messages : public platform::messages {
public:
    struct shown {
        icon i;
        QString title;
        QString text;
        buttons b;
    };

    scripted_messages() { platform::install_messages(this); }
    ~scripted_messages() override { platform::install_messages(nullptr); }

    void script(answer a) { answers_.push_back(a); }
    // Drops answers that no box took.
    void unscript() { answers_.clear(); }

    // Runs while a box or notice is "open", after it is recorded: what a test
    // does here (keys sent, say) happens as if the user or a scanner did it
    // with the box on the screen.
    std::function<void(const shown &)> while_open;

    answer box(icon i, const QString &title, const QString &text, buttons b) override
    {
        boxes.push_back({i, title, text, b});
        if (while_open) {
            const shown now_open = boxes.back();   // a nested box may move the vector
            while_open(now_open);
        }
        if (!answers_.empty()) {
            answer a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return b == buttons::yes_no ? answer::no : b == buttons::ok ? answer::ok : answer::cancel;
    }
    void passing(const QString &text) override { passing_texts << text; }
    void timed(icon i, const QString &title, const QString &text, int seconds) override
    {
        boxes.push_back({i, title, text, buttons::ok});
        timed_seconds.push_back(seconds);
        if (while_open) {
            const shown now_open = boxes.back();   // a nested box may move the vector
            while_open(now_open);
        }
    }

    void clear()
    {
        boxes.clear();
        passing_texts.clear();
        timed_seconds.clear();
    }

    std::vector<shown> boxes;
    QStringList passing_texts;
    std::vector<int> timed_seconds;

private:
    std::deque<answer> answers_;
};

} // namespace test

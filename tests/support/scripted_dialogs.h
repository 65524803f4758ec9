// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/common_dialog.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

// Com1 for tests: each dialog takes the next prepared answer (nothing is a cancel) and
// records what it was opened with.
class DialogScript : public CommonDialog {
public:
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<quint32>> colours;
    QStringList fileOpenedWith;      // the kept file name when each file dialog opened
    QList<quint32> colourOpenedWith; // the initial colour of each colour dialog

    bool showOpen(QWidget*) override {
        fileOpenedWith << fileName();
        QString answer;
        if (!next(files, answer))
            return false;
        confirmFile(answer);
        return true;
    }
    bool showColor(QWidget*, quint32 initial) override {
        colourOpenedWith << initial;
        offerInitialColor(initial);
        quint32 answer = 0;
        if (!next(colours, answer))
            return false;
        confirmColor(answer);
        return true;
    }

private:
    // Takes the next answer; false for a cancel (or when none is left).
    template <typename T>
    static bool next(std::deque<std::optional<T>>& answers, T& out) {
        if (answers.empty())
            return false;
        const bool confirmed = answers.front().has_value();
        if (confirmed)
            out = *answers.front();
        answers.pop_front();
        return confirmed;
    }
};

#pragma once

#include "app/common_dialog.h"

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
        const std::optional<QString> answer = next(files);
        if (!answer)
            return false;
        confirmFile(*answer);
        return true;
    }
    bool showColor(QWidget*, quint32 initial) override {
        colourOpenedWith << initial;
        offerInitialColor(initial);
        const std::optional<quint32> answer = next(colours);
        if (!answer)
            return false;
        confirmColor(*answer);
        return true;
    }

private:
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& answers) {
        if (answers.empty())
            return std::nullopt;
        std::optional<T> a = answers.front();
        answers.pop_front();
        return a;
    }
};

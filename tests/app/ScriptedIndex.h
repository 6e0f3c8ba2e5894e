#pragma once

#include <QImage>
#include <QStringList>
#include <vector>

#include "app/lookup/ParcilityParser.h"

namespace pellox::test {

// A package index that keeps every icon question and answers when the test says; only the address
// "https://icons/ok.png" loads an image.
class ScriptedIndex final : public ParcilityParser {
public:
    struct Question {
        QString identifier;
        IconCompletion completion;
    };
    void fetchIcon(const QString& identifier, QObject*, IconCompletion completion) override {
        questions.push_back({identifier, std::move(completion)});
    }
    void fetchDepiction(const QString&, QObject*, DepictionCompletion) override {}
    void loadIcon(const QString& address, QObject*, ImageCompletion completion) override {
        if (address != QLatin1String("https://icons/ok.png")) return completion(std::nullopt);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::green);
        completion(image);
    }
    QStringList asked() const {
        QStringList ids;
        for (const Question& question : questions) ids << question.identifier;
        return ids;
    }
    std::vector<Question> questions;
};

}  // namespace pellox::test

/*
 * In-memory substitutes for the runner's collaborators: they act on nothing outside themselves and
 * keep what they were asked in public members for a test to read afterwards. The options presenter
 * also holds each request's completion until the test answers it or a newer request ends it.
 */
#pragma once

#include "run/optionspresenter.h"
#include "run/toastpanel.h"

#include "telemetry/referencecode.h"
#include "telemetry/telemetry.h"

#include <QStringList>

namespace ostrel::test {

// A toast panel that records what it was asked.
class FakeToastPanel final : public run::ToastPanel {
public:
    void present(int height) override
    {
        visible = true;
        heights.append(height);
    }
    void orderOut() override { visible = false; }

    bool visible = false;
    QList<int> heights;
};

// Telemetry that remembers every call.
class FakeTelemetry final : public telemetry::Telemetry {
public:
    void recordStep(const QString &line) override { steps.append(line); }
    QString reportError(const QString &description, const QString &reason) override
    {
        errors.append({ description, reason });
        // A fresh code is made for each report and kept, so a test can compare lastCode with the
        // code the runner hands on.
        lastCode = telemetry::ReferenceCode::make();
        return lastCode;
    }
    void countToolUse(const QString &toolId) override { uses.append(toolId); }

    QStringList steps;
    QList<QPair<QString, QString>> errors;
    QStringList uses;
    QString lastCode;
};

// An options presenter the test answers for the user.
class FakeOptionsPresenter final : public run::OptionsPresenter {
public:
    struct Request {
        actions::ActionPtr action;
        QList<actions::OptionField> fields;
        actions::ActionInput input;
        actions::ActionOptions remembered;
        Completion completion;
    };

    void open(const actions::ActionPtr &action,
              const QList<actions::OptionField> &fields,
              const actions::ActionInput &input,
              const actions::ActionOptions &remembered,
              Completion completion) override
    {
        // Like the window: a newer request ends the open one with nothing.
        if (!requests.isEmpty() && requests.last().completion) {
            // The stored completion is emptied before it is called, so it cannot run a second
            // time, even if the callback opens another request and the list grows meanwhile.
            auto previous = std::exchange(requests.last().completion, {});
            previous(std::nullopt);
        }
        requests.append({ action, fields, input, remembered, std::move(completion) });
    }

    void answer(std::optional<actions::ActionOptions> values)
    {
        // Needs a request whose completion is still in place: last() requires a non-empty list,
        // and a completion is taken by its first use.
        auto completion = std::exchange(requests.last().completion, {});
        completion(std::move(values));
    }

    QList<Request> requests;
};

} // namespace ostrel::test

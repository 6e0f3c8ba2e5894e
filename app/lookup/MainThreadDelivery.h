#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <utility>

namespace pellox {

// Runs work on a thread pool (Qt's global one unless given) and hands its result to the main
// thread, where it is delivered only while `context` lives. The context is checked on the main
// thread, never from the worker.
class MainThreadDelivery {
public:
    template <typename Result>
    static void run(QObject* context, std::function<Result()> work,
                    std::function<void(Result)> deliver, QThreadPool* pool = nullptr) {
        QPointer<QObject> guard(context);
        const bool hasContext = context != nullptr;
        (pool ? pool : QThreadPool::globalInstance())
            ->start([guard, hasContext, work = std::move(work),
                     deliver = std::move(deliver)]() mutable {
                Result result = work();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, hasContext, deliver = std::move(deliver),
                     result = std::move(result)]() mutable {
                        if (hasContext && guard.isNull()) return;
                        deliver(std::move(result));
                    },
                    Qt::QueuedConnection);
            });
    }
};

}  // namespace pellox

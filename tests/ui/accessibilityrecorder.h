#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QStringList>

// What a screen reader is told while one of these lives: each accessibility event Qt sends,
// with the name its object had then. Qt sends them only while its screen-reader support is
// on (see AccessibilityBus). One at a time; Qt's own handler comes back after it.
class AccessibilityRecorder {
public:
    AccessibilityRecorder();
    ~AccessibilityRecorder();
    AccessibilityRecorder(const AccessibilityRecorder &) = delete;
    AccessibilityRecorder &operator=(const AccessibilityRecorder &) = delete;

    // The names the object was said to take, in order.
    QStringList names(const QObject *object) const;
    void clear() { m_events.clear(); }

private:
    struct Event {
        QPointer<QObject> object;
        QAccessible::Event type;
        QString name;
    };
    static void record(QAccessibleEvent *event);

    QList<Event> m_events;
    QAccessible::UpdateHandler m_previous;
};

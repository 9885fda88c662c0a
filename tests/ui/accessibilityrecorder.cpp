/*
 * Puts a plain function in QAccessible's single update handler slot and appends what it is told to
 * a list. That function has no object of its own, so it finds the living recorder through
 * g_recorder.
 */
#include "accessibilityrecorder.h"

namespace {

AccessibilityRecorder *g_recorder = nullptr;

} // namespace

AccessibilityRecorder::AccessibilityRecorder()
    : m_previous(QAccessible::installUpdateHandler(&AccessibilityRecorder::record))
{
    Q_ASSERT(!g_recorder);
    g_recorder = this;
}

AccessibilityRecorder::~AccessibilityRecorder()
{
    QAccessible::installUpdateHandler(m_previous);
    g_recorder = nullptr;
}

QStringList AccessibilityRecorder::names(const QObject *object) const
{
    QStringList names;
    for (const Event &event : m_events) {
        if (event.object == object && event.type == QAccessible::NameChanged)
            names << event.name;
    }
    return names;
}

void AccessibilityRecorder::record(QAccessibleEvent *event)
{
    if (!g_recorder)
        return;
    // May be null; the event is then kept with an empty name.
    QAccessibleInterface *iface = event->accessibleInterface();
    g_recorder->m_events.append(
        {event->object(), event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

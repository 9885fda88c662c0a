#pragma once

#include "boardlist.h"
#include "portlist.h"

#include <QComboBox>

namespace colvetra {

// The port box. Adapters are often plugged in after the program has started, so the window
// re-reads the port list each time the drop-down is about to open. Each item's text is the
// port's name as listed, which is what opens it; the narrow box shows it without "/dev/"
// (shortened in the middle if it still does not fit), the drop-down adds what the system
// knows of the port, and the tooltip gives its full path.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    // What the drop-down shows for an item: "ttyUSB0 — CP2102 USB to UART Bridge".
    static constexpr int kListTextRole = Qt::UserRole + 1;
    // True for an item that is a board of the list (its text is the board's name).
    static constexpr int kBoardRole = Qt::UserRole + 2;

    explicit PortComboBox(QWidget *parent = nullptr);

    // Replaces the items with the listed names, described from what the system knows of
    // them (matched by name or by path).
    void setPorts(const QStringList &names, const QList<PortInfo> &known);
    // Puts the boards before the ports, by name; the drop-down adds the port and the note.
    void addBoards(const QList<Board> &boards);
    // Whether the item is a board; the row of the board or port of that text, or -1.
    bool isBoard(int index) const;
    int findItem(const QString &text, bool board) const;

    // What the box shows for the current item: its short name, its letters set closer when it
    // is a little too wide, shortened in the middle with "…" when it still does not fit.
    QString displayText() const;
    // The name as the box shows it: "/dev/pts/4" shows as "pts/4".
    static QString shortName(const QString &name);
    // The full path of a listed name: "ttyUSB0" is "/dev/ttyUSB0".
    static QString fullPath(const QString &name, const QString &systemLocation = QString());

    void showPopup() override;

signals:
    void aboutToShowPopup();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Display {
        QString text;
        QFont font;
        QRect field;
    };
    Display display() const;
    void updateToolTip();
};

} // namespace colvetra

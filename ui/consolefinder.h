#pragma once

// The console's find: the find bar's term looked for in the console's store while output
// keeps coming, the match found last, and the bar's "n de m". It only finds; the console
// brings the match into view and marks the matches it paints.

#include "consolesearch.h"

namespace colvetra {

class ConsoleBuffer;
class FindBar;

class ConsoleFinder {
public:
    explicit ConsoleFinder(FindBar *bar) : m_bar(bar) {}

    // A new store: nothing is found in it yet.
    void setBuffer(const ConsoleBuffer *buffer);
    // The store was cleared.
    void reset();

    const ConsoleSearch &search() const { return m_search; }
    ConsoleSearch::Match match() const { return m_match; }
    // Whether matches are marked: the bar is open with a term.
    bool isMarking() const;

    // Takes the bar's term and case, and searches everything held for them.
    void takeTerm();
    // The match found last is forgotten (the bar closed, the term changed).
    void forgetMatch() { m_match = {}; }
    // Searches the lines completed since, and shows the count.
    void update();
    // The next or the previous match: from the one found last while it is held, else from
    // the place given (the top of the view). Invalid when nothing matches.
    ConsoleSearch::Match step(bool forward, qint64 line, qsizetype column);
    // The match found now; the bar shows which it is.
    void setMatch(const ConsoleSearch::Match &match);
    // "n de m" in the bar; empty while there is no term.
    void showStatus();

private:
    FindBar *m_bar;
    const ConsoleBuffer *m_buffer = nullptr;
    ConsoleSearch m_search;
    ConsoleSearch::Match m_match; // the match found last
};

} // namespace colvetra

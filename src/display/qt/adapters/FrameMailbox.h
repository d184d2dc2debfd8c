#pragma once
// Frames handed from the render thread to the window's thread. The render thread draws into the back
// slot; Present makes it the ready frame; the window takes the newest ready frame when it paints. With
// three slots neither side waits for the other, and neither touches a slot the other is using.

#include <mutex>

class CFrameMailbox {
public:
    // Render thread: the slot to draw the next frame into.
    int Back() const { return m_back; }
    // Render thread: the back slot becomes the ready frame; a free slot becomes the back slot.
    void Publish()
    {
        std::lock_guard guard(m_lock);
        m_ready = m_back;
        m_last = m_back;
        for (int i = 0; i < 3; ++i) {
            if (i != m_ready && i != m_shown) {
                m_back = i;
                break;
            }
        }
    }
    // Render thread: the slot presented last, or -1. It stays untouched until the next Publish.
    int Last() const { return m_last; }
    // Window thread: the slot to show (the newest ready one, else the one shown before), or -1.
    int TakeShown()
    {
        std::lock_guard guard(m_lock);
        if (m_ready >= 0) {
            m_shown = m_ready;
            m_ready = -1;
        }
        return m_shown;
    }
    // Either thread, while the other does not use the mailbox: no frame ready or shown.
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_back = 0;
        m_ready = -1;
        m_shown = -1;
        m_last = -1;
    }

private:
    std::mutex m_lock;
    int m_back = 0;
    int m_ready = -1;
    int m_shown = -1;
    int m_last = -1;
};

// The closing message of a modeless dialog of a tree view. Whoever keeps
// the dialog's pointer (the view, or its frame for it) is told once, sent
// and not posted, from the dialog's WM_DESTROY, which every way of closing
// passes (Cancel, Escape, OK and Enter where they close, the close box, the
// owner window going), so that no pointer outlives the object, which goes
// with the window. A dialog that its holder destroys itself (the log
// emptied) tells nothing: the holder has let go already.
#pragma once
#include <windows.h>

class CClosingNotice {
public:
    explicit CClosingNotice(UINT nMessage) : m_nMessage(nMessage) {}

    // The dialog has been made and is about to be handed to its holder.
    void Arm() { m_bArmed = true; }
    // The holder destroys the dialog itself.
    void Disarm() { m_bArmed = false; }
    // Tells hTo, the first time only.
    void Send(HWND hTo) {
        if (!m_bArmed) return;
        m_bArmed = false;
        if (hTo && ::IsWindow(hTo)) ::SendMessageW(hTo, m_nMessage, 0, 0);
    }

private:
    UINT m_nMessage;
    bool m_bArmed = false;
};

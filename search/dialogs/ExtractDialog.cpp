// The extract dialog: preview tree, option boxes, result-view list, OK and
// Cancel, placement, layout and font, and its slot of the log thread.
#include "search/dialogs/ExtractDialog.h"

#include <algorithm>
#include <new>

#include "logwindows/LogTreeThread.h"
#include "logwindows/TreeViewEx.h"
#include "logwindows/ViewDialog.h"
#include "resources/ExtractDialogRes.h"
#include "search/dialogs/DialogLayout.h"
#include "server/core/Except.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/settings/AppSettings.h"

IMPLEMENT_DYNAMIC(CExtractDialog, CDialog)

namespace {
constexpr int RESULT_VIEW_ITEMS = 7;
}

// Create runs inside the constructor, so m_bCreating is true around it: if the window is destroyed
// during creation, PostNcDestroy leaves the object alone and the maker deletes it. The closing
// notice is armed only once a window exists, so a failed creation reports no close.
CExtractDialog::CExtractDialog(CTreeViewEx* pView) : CDialog(IDD_EXTRACTDIALOG, pView) {
    if (pView) m_nViewIndex = pView->GetViewIndex();
    m_bCreating = true;
    Create(IDD_EXTRACTDIALOG, pView);
    m_bCreating = false;
    if (m_hWnd) m_closing.Arm();
}

// Runs from PostNcDestroy's delete, after the window is gone, so the preview nodes outlive every
// item of the tree that points at them.
CExtractDialog::~CExtractDialog() {
    FreePreview();
}

// The member is cleared before the nodes are freed, so m_pPreview never names freed nodes.
void CExtractDialog::FreePreview() {
    CLogNode* p = m_pPreview;
    m_pPreview = nullptr;
    FreeNodeTree(p);
}

void CExtractDialog::PostNcDestroy() {
    // A window that could not be made leaves the object to its maker.
    if (!m_bCreating) delete this;
}

// Binds each member control to its item in the template; a control that already has a window is
// left as it is, so a second call changes nothing. The result list is not here because
// OnInitDialog subclasses it separately.
void CExtractDialog::DoDataExchange() {
    struct Binding { int nID; CWnd* pWnd; };
    const Binding controls[] = {
        {IDC_EXTRACT_TREE, &m_tree},        {IDOK, &m_btnOK},
        {IDCANCEL, &m_btnCancel},           {IDC_EXTRACT_CLIENT, &m_chkClient},
        {IDC_EXTRACT_LABEL, &m_chkLabel},   {IDC_EXTRACT_OBJECT, &m_chkObject},
        {IDC_EXTRACT_PATH, &m_radPath},     {IDC_EXTRACT_NAME, &m_radName},
        {IDC_EXTRACT_GROUP, &m_grpCondition}, {IDC_EXTRACT_RESULTLABEL, &m_lblResultView},
    };
    for (const Binding& c : controls)
        if (!c.pWnd->m_hWnd) c.pWnd->Attach(GetDlgItem(c.nID));
}

// --- dispatch ---------------------------------------------------------------------

LRESULT CExtractDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Default processing runs first, then the preview is brought up to the current checks, so each
    // showing of the dialog starts from what the log view has checked.
    case WM_SHOWWINDOW:
        Default();
        RefreshTree();
        return 0;
    case WM_SIZE:
        Default();
        LayoutControls();
        return 0;
    // The close notice goes out before OnDestroy saves the settings and releases the tree.
    // DestroyForView disarms the notice first, and that is how a close by the log view itself
    // stays unreported.
    case WM_DESTROY:
        // Every close passes here: the view lets go before the object goes
        // with the window.
        m_closing.Send(GetOwnerHwnd());
        OnDestroy();
        return CDialog::WindowProc(message, wParam, lParam);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CExtractDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* pHdr = reinterpret_cast<NMHDR*>(lParam);
    // Only an expansion of the preview tree is handled here. The result 0 lets the control go on
    // expanding, and a failure is posted rather than thrown out of the notification; the items
    // already made stay.
    if (pHdr && pHdr->idFrom == IDC_EXTRACT_TREE && pHdr->code == TVN_ITEMEXPANDINGW) {
        // A closed item gets its children's items as it opens.
        auto* pTree = reinterpret_cast<NMTREEVIEWW*>(lParam);
        // The action is masked before it is compared with TVE_EXPAND, so a collapse passes through
        // without making items.
        if ((pTree->action & 0x0003) == TVE_EXPAND) {
            UINT nCode = 0;
            try {
                m_shown.OpenItem(pTree->itemNew.hItem);
            } catch (const CExcept& e) {
                nCode = e.m_nCode;
            } catch (const std::bad_alloc&) {
                nCode = ZV_ERR_MEMORY;
            }
            if (nCode) PostToOwner(UM_EXTRACT_ERROR, nCode, 0);
        }
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

// The four option controls refresh the preview directly. The object box also switches the two
// radios first. A double click in the result list acts as OK. Any other notification of these
// controls returns false.
bool CExtractDialog::OnCmd(UINT nID, int nCode) {
    switch (nID) {
    case IDC_EXTRACT_CLIENT:
    case IDC_EXTRACT_LABEL:
    case IDC_EXTRACT_PATH:
    case IDC_EXTRACT_NAME:
        if (nCode == BN_CLICKED) { RefreshTree(); return true; }
        return false;
    case IDC_EXTRACT_OBJECT:
        if (nCode == BN_CLICKED) { OnObjectClicked(); return true; }
        return false;
    case IDC_EXTRACT_RESULTLIST:
        if (nCode == LBN_DBLCLK) { OnOK(); return true; }
        return false;
    }
    return CDialog::OnCmd(nID, nCode);
}

void CExtractDialog::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) const {
    // The message is posted, not sent, so the dialog does not wait on the owner. Without an owner
    // the message is dropped.
    if (HWND hOwner = GetOwnerHwnd()) ::PostMessageW(hOwner, message, wParam, lParam);
}

// --- initialisation, placement, options -----------------------------------------------

void CExtractDialog::OnCreate() { RestoreNormalPosition(CAppSettings::Get().Window.ExtractDialog); }

// The order matters here. DoDataExchange attaches m_tree to the template's control before
// TakeControl swaps in the twin. The font is applied afterwards, so it goes to the control that
// stays.
BOOL CExtractDialog::OnInitDialog() {
    OnCreate();
    m_lstResultView.SubclassDlgItem(IDC_EXTRACT_RESULTLIST, this);
    DoDataExchange();
    m_shown.TakeControl();
    ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED);
    ApplyFont();
    // The status bar places itself at the bottom when it receives WM_SIZE.
    m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR);
    if (m_wndStatusBar.IsWindow()) m_wndStatusBar.SendMessage(WM_SIZE, 0, 0);
    const DWORD w = CAppSettings::Get().Common.ExtractDialog;
    m_chkClient.SetCheck((w & DLGOPT_CLIENT) ? BST_CHECKED : BST_UNCHECKED);
    m_chkLabel.SetCheck((w & DLGOPT_LABEL) ? BST_CHECKED : BST_UNCHECKED);
    m_chkObject.SetCheck((w & DLGOPT_OBJECT) ? BST_CHECKED : BST_UNCHECKED);
    m_radPath.SetCheck((w & DLGOPT_PATH) ? BST_CHECKED : BST_UNCHECKED);
    // Name is checked whenever the path bit is clear, so exactly one of the two radios starts
    // checked.
    m_radName.SetCheck((w & DLGOPT_PATH) ? BST_UNCHECKED : BST_CHECKED);
    m_radPath.EnableWindow((w & DLGOPT_OBJECT) != 0);
    m_radName.EnableWindow((w & DLGOPT_OBJECT) != 0);
    try {
        // The saved row sits in its own bit field of the setting word. A failure to fill the list
        // is posted, and the dialog still finishes initialising.
        FillResultViewList(static_cast<int>((w & DLGOPT_ROW_MASK) >> DLGOPT_ROW_SHIFT));
    } catch (const CExcept& e) {
        PostToOwner(UM_EXTRACT_ERROR, e.m_nCode, 0);
    } catch (const std::bad_alloc&) {
        PostToOwner(UM_EXTRACT_ERROR, ZV_ERR_MEMORY_BSTR, 0);
    }
    LayoutControls();
    return TRUE;
}

// The control is released first, so a large tree is destroyed later, when the thread is idle. The
// options are stored in the same bit layout that OnInitDialog reads back.
void CExtractDialog::OnDestroy() {
    m_shown.ReleaseControl();
    CAppSettings& s = CAppSettings::Get();
    WINDOWPLACEMENT wp{sizeof(wp)};
    if (GetWindowPlacement(&wp)) s.Window.ExtractDialog = wp.rcNormalPosition;
    DWORD w = 0;
    if (m_chkClient.GetCheck() == BST_CHECKED) w |= DLGOPT_CLIENT;
    if (m_chkLabel.GetCheck() == BST_CHECKED) w |= DLGOPT_LABEL;
    if (m_chkObject.GetCheck() == BST_CHECKED) w |= DLGOPT_OBJECT;
    if (m_radPath.GetCheck() == BST_CHECKED) w |= DLGOPT_PATH;
    const int nSel = m_lstResultView.GetCurSel();
    w |= (static_cast<DWORD>(nSel) << DLGOPT_ROW_SHIFT) & DLGOPT_ROW_MASK;
    s.Common.ExtractDialog = w;
}

void CExtractDialog::OnObjectClicked() {
    // Path and name only matter for objects, so the radios follow the object box before the
    // preview is rebuilt.
    const BOOL bObject = m_chkObject.GetCheck() == BST_CHECKED;
    m_radPath.EnableWindow(bObject);
    m_radName.EnableWindow(bObject);
    RefreshTree();
}

void CExtractDialog::FillResultViewList(int nPosition) {
    m_lstResultView.ResetContent();
    m_lstResultView.FitItems(RESULT_VIEW_ITEMS);
    // Each entry's item data is its own number from 1 to 7, which is what ExtractToResultView
    // reads back. A negative AddString result is thrown as a failure.
    for (int n = 1; n <= RESULT_VIEW_ITEMS; ++n) {
        CBstr text;
        text.SetInt(n);
        const int i = m_lstResultView.AddString(text);
        if (i < 0) throw CExcept(ZV_ERR_MEMORY_BSTR);
        m_lstResultView.SetItemData(i, static_cast<DWORD_PTR>(n));
    }
    // A saved position beyond the seven numbers (a hand-edited setting)
    // takes the first, so that OK always has a result view.
    if (nPosition < 0 || nPosition >= m_lstResultView.GetCount()) nPosition = 0;
    m_lstResultView.SetCurSel(nPosition);
}

// --- the preview ---------------------------------------------------------------------------

CLogNode* CExtractDialog::CollectTree() {
    // Without a checked root set nothing is collected. This holds for any refresh that runs before
    // CreateExtractDialog sets the pointer.
    if (!m_pCheckedRoots) return nullptr;
    const BOOL bClient = m_chkClient.GetCheck() == BST_CHECKED;
    const BOOL bLabel = m_chkLabel.GetCheck() == BST_CHECKED;
    const BOOL bObject = m_chkObject.GetCheck() == BST_CHECKED;
    const BOOL bPath = m_radPath.GetCheck() == BST_CHECKED;
    // The checked roots of this view are copied, grouped by client and/or label, their members
    // merged, and the child trees turned into the list form that CDialogTree works on. The last
    // FALSE here matches the FALSE passed for bFind to PatchMember.
    CLogNode* pList = CopyCheckedRoots(*m_pCheckedRoots, m_nViewIndex, bObject, bPath, FALSE);
    if (!pList) return nullptr;
    pList = GroupRootsByClientAndLabel(pList, bClient, bLabel);
    pList = MergeGroupMembers(pList);
    return ChildTreesToLists(pList);
}

void CExtractDialog::RefreshTree(CLogNode* pChanged) {
    // What the checks left as it was keeps its items.
    const bool bPatch = m_pPreview && m_shown.IsWhole();
    bool bPlaced = false;
    UINT nCode = 0;
    try {
        // A single-member patch is tried only when there is a whole preview and both Object and
        // Path are checked. When PatchMember returns false, the code falls through to a full
        // collect.
        if (bPatch && m_pCheckedRoots && m_chkObject.GetCheck() == BST_CHECKED &&
            m_radPath.GetCheck() == BST_CHECKED &&
            m_shown.PatchMember(m_pPreview, *m_pCheckedRoots, pChanged, m_nViewIndex,
                                m_chkClient.GetCheck() == BST_CHECKED, m_chkLabel.GetCheck() == BST_CHECKED, FALSE))
            return;
        // Null, meaning nothing is checked, is a valid result: Patch brings the shown chain to
        // empty, and the refill makes no items.
        CLogNode* pNew = CollectTree();
        if (bPatch) {
            m_shown.Patch(m_pPreview, pNew);
        } else {
            m_shown.DeleteAllItems();
            FreePreview();
            m_pPreview = pNew;
            // bPlaced is set before the items are made, so a failed insertion keeps the new list
            // with the items it already has.
            bPlaced = true;
            InsertTreeItems(TVI_ROOT, m_pPreview);
        }
    } catch (const CExcept& e) {
        nCode = e.m_nCode;
    } catch (const std::bad_alloc&) {
        nCode = ZV_ERR_MEMORY;
    }
    if (!nCode) return;
    // Unless the new list is in place with the items made so far, the
    // dialog keeps no list (the next refresh or OK makes one).
    if (!bPlaced && !(bPatch && !m_shown.IsWhole())) {
        m_shown.DeleteAllItems();
        FreePreview();
    }
    PostToOwner(UM_EXTRACT_ERROR, nCode, 0);
}

void CExtractDialog::InsertTreeItems(HTREEITEM hParent, CLogNode* pChain) { m_shown.InsertItems(hParent, pChain); }

void CExtractDialog::RefreshItem(HTREEITEM hItem, CLogNode* pNode) {
    // Only the text is renewed here; the item's image is left unchanged.
    CBstr text;
    FormatItemText(pNode, text);
    m_tree.SetItemText(hItem, text);
}

// Each item's lParam carries its node. cChildren lets a node whose children have no items yet
// still show its button, so OpenItem can make them later. A refused insertion is thrown.
HTREEITEM CExtractDialog::InsertTreeItem(HTREEITEM hParent, CLogNode* pNode, HTREEITEM hAfter) {
    CBstr text;
    FormatItemText(pNode, text);
    TVINSERTSTRUCTW tvi{};
    tvi.hParent = hParent;
    tvi.hInsertAfter = hAfter;
    tvi.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    tvi.item.pszText = const_cast<LPWSTR>(static_cast<LPCOLESTR>(text));
    tvi.item.lParam = reinterpret_cast<LPARAM>(pNode);
    tvi.item.cChildren = pNode && pNode->m_pChildren ? 1 : 0;  // a closed node shows its button
    HTREEITEM hItem = m_tree.InsertItem(&tvi);
    if (!hItem) throw CExcept(ZV_ERR_INSERT_DIALOGITEM);
    return hItem;
}

// A null node or entry gives empty text. For calls, for example, client 5 named main gives "Client
// = 5   main", client 0 gives the name alone, and an empty name gives the client alone.
void CExtractDialog::FormatItemText(const CLogNode* pNode, CBstr& strText) {
    const CLogEntry* e = pNode ? pNode->m_pEntry : nullptr;
    if (!e) {
        strText = L"";
        return;
    }
    switch (e->Kind()) {
    case LOGK_CALL:
        if (e->ClientId() != 0 && !e->m_name.IsEmpty())
            strText.Format(L"Client = %i   %s", e->ClientId(), static_cast<LPCOLESTR>(e->m_name));
        else if (e->ClientId() != 0)
            strText.Format(L"Client = %i", e->ClientId());
        else
            strText.Format(L"%s", static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_OBJECT:
        strText.Format(L"(%s) (%s) %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_value),
                       static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_ITEMS:
        strText.Format(L"%s", static_cast<LPCOLESTR>(e->m_name));
        break;
    default:
        strText.Format(L"(%s) %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_name));
        break;
    }
}

// --- OK and Cancel ---------------------------------------------------------------------------

void CExtractDialog::OnOK() {
    try {
        ExtractToResultView();
    } catch (const CExcept& e) {
        PostToOwner(UM_EXTRACT_ERROR, e.m_nCode, 0);
    } catch (const std::bad_alloc&) {
        PostToOwner(UM_EXTRACT_ERROR, ZV_ERR_MEMORY, 0);
    }
}

void CExtractDialog::ExtractToResultView() {
    // Nothing is posted when no entry is selected or the item data falls outside 1 to 7.
    const int nSel = m_lstResultView.GetCurSel();
    if (nSel < 0) return;
    const int n = static_cast<int>(m_lstResultView.GetItemData(nSel));
    if (n < 1 || n > RESULT_VIEW_ITEMS) return;
    // The result view number goes in the low bits and each option sets its own higher bit. For
    // example, view 3 with Client and Path checked gives 0x90003.
    LPARAM lParam = n;
    if (m_chkClient.GetCheck() == BST_CHECKED) lParam |= 0x10000;
    if (m_chkLabel.GetCheck() == BST_CHECKED) lParam |= 0x20000;
    if (m_chkObject.GetCheck() == BST_CHECKED) lParam |= 0x40000;
    if (m_radPath.GetCheck() == BST_CHECKED) lParam |= 0x80000;
    // The list goes to the main thread, which frees it after the merge: it
    // is collected afresh from the checks (what the preview shows), and the
    // preview keeps its nodes, so that its closed items can still be opened.
    CLogNode* pList = CollectTree();
    // When nothing is checked, nothing is posted.
    if (!pList) return;
    // The list goes back to tree form before it leaves, and the receiver owns it from then on.
    PostToOwner(UM_EXTRACT_OK, reinterpret_cast<WPARAM>(ChildListsToTrees(pList)), lParam);
}

void CExtractDialog::DestroyForView() {
    // The notice is disarmed before destruction, so WM_DESTROY tells the owner nothing.
    m_closing.Disarm();
    DestroyWindow();
}

// --- layout and font --------------------------------------------------------------------------

void CExtractDialog::LayoutControls() {
    if (m_wndStatusBar.IsWindow()) {
        // The status control puts itself at the bottom on WM_SIZE.
        m_wndStatusBar.SendMessage(WM_SIZE, 0, 0);
        m_wndStatusBar.Invalidate();
    }
    // The buttons may not be attached yet during creation, and then there is nothing to move.
    if (!m_btnOK.IsWindow()) return;
    RECT rcWnd, rcOK;
    GetWindowRect(&rcWnd);
    m_btnOK.GetWindowRect(&rcOK);
    // A single offset puts OK 40 pixels in from the window's left edge and 40 above its bottom,
    // and every listed control moves with it. For example, with the window's left at 100 and OK's
    // left at 180, dx is -40 and OK lands at 140.
    const int dx = rcWnd.left - rcOK.left + 40;
    const int dy = rcWnd.bottom - rcOK.bottom - 40;
    // The tree fills the window inset by 15 on each side, 35 at the top and 190 at the bottom,
    // which leaves room for the controls below it.
    const RECT rcTree{rcWnd.left + 15, rcWnd.top + 35, rcWnd.right - 15, rcWnd.bottom - 190};
    MoveControlsAndFill(this,
                        {&m_btnOK, &m_btnCancel, &m_grpCondition, &m_chkClient, &m_chkLabel, &m_chkObject, &m_radPath,
                         &m_radName, &m_lstResultView, &m_lblResultView},
                        dx, dy, &m_tree, rcTree, SWP_NOACTIVATE);
}

void CExtractDialog::ApplyFont() {
    // A new font is made from the settings on each call. If it cannot be made, the tree keeps its
    // current font.
    HFONT hFont = ::CreateFontIndirectW(&CAppSettings::Get().Font.ExtractDialog);
    if (!hFont) return;
    m_tree.SetFont(hFont, TRUE);
    m_TreeFont.Attach(hFont);  // the previous font goes once the tree no longer uses it
}

// --- the slot of the log thread -----------------------------------------------------------

namespace {

// A window that could not be made was not deleted by PostNcDestroy, because the constructor was
// still running, so it is deleted here.
CExtractDialog* CreateExtractDialog(CTreeViewEx* pView, CCheckedRootSet* pSource) {
    auto* p = new CExtractDialog(pView);
    if (!p->m_hWnd) {
        delete p;
        return nullptr;
    }
    p->m_pCheckedRoots = pSource;
    return p;
}

// These are the calls the log thread makes on the dialog. Each one after creation first checks
// that the dialog still has its window.
const CExtractDialogSlot g_ExtractDialogSlot = {
    &CreateExtractDialog,
    [](CExtractDialog* p, int nCmdShow) { ShowViewDialog(p, nCmdShow); },
    [](CExtractDialog* p, CLogNode* pChanged) { if (p && p->IsWindow()) p->RefreshTree(pChanged); },
    [](CExtractDialog* p) { if (p && p->IsWindow()) p->ApplyFont(); },
    [](CExtractDialog* p) { if (p && p->IsWindow()) p->DestroyForView(); },
};

}  // namespace

void RegisterExtractDialog() { CLogTreeThread::s_pExtractDialog = &g_ExtractDialogSlot; }

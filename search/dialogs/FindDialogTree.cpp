// The find dialog's member tree of what is checked in its window, the checks
// of its members and the editing of their conditions, with the handlers of
// the tree and the editing controls.
#include "search/dialogs/FindDialog.h"

#include <exception>
#include <new>
#include <vector>

#include "resources/FindDialogRes.h"
#include "server/core/Except.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"
#include "server/settings/AppSettings.h"

namespace {

// Each entry pairs an operator code with the text the operator combos show. FillOperatorCombo adds
// them in this order with the code as item data, so index 0 is SOP_NONE with an empty text;
// LoadCondition relies on that when it resets a combo with SetCurSel(0). UpdateTypeIndicator
// treats codes below SOP_BEGINS as typed comparisons and the remaining ones as text patterns.
const struct {
    int nOperator;
    LPCWSTR pszText;
} kOperators[] = {
    {SOP_NONE, L""},          {SOP_EQUAL, L"="},          {SOP_NOT_EQUAL, L"!="},
    {SOP_LESS, L"<"},         {SOP_GREATER, L">"},        {SOP_LESS_EQUAL, L"<="},
    {SOP_GREATER_EQUAL, L">="}, {SOP_BEGINS, L"(find) *"}, {SOP_ENDS, L"* (find)"},
    {SOP_CONTAINS, L"* (find) *"},
};

// Reads a control's current text and returns it as a CBstr, so callers can pass it to the
// condition and value parsers.
CBstr WindowTextOf(const CWnd& wnd) {
    std::wstring s = wnd.GetWindowText();
    return CBstr(s.c_str());
}

}  // namespace

// --- member tree ------------------------------------------------------------------

CLogNode* CFindDialog::CollectTree() {
    // Without a checked root set there is nothing to show. Each step below takes the previous
    // result and returns the tree to use next. Only a failed copy ends the build early. The option
    // boxes are read at each call, so the tree always follows the boxes as they are now.
    if (!m_pCheckedRoots) return nullptr;
    const BOOL bClient = m_chkClient.GetCheck() == BST_CHECKED;
    const BOOL bLabel = m_chkLabel.GetCheck() == BST_CHECKED;
    const BOOL bObject = m_chkObject.GetCheck() == BST_CHECKED;
    const BOOL bPath = m_radPath.GetCheck() == BST_CHECKED;
    CLogNode* p = CopyCheckedRoots(*m_pCheckedRoots, m_nViewIndex, bObject, bPath, TRUE);
    if (!p) return nullptr;
    p = GroupRootsByClientAndLabel(p, bClient, bLabel);
    p = MergeGroupMembers(p);
    return ChildTreesToLists(p);
}

// While a find still holds handed-over keys, a request is recorded instead of done.
// m_nDeferredRebuild is negative when nothing waits, 0 for a patch and 1 for a reset. A reset is
// never lowered by a later plain request: with 1 stored, a call with bReset false leaves 1; with 0
// stored, a reset raises it to 1.
void CFindDialog::RebuildTree(bool bReset, CLogNode* pChanged) {
    if (m_nPendingHandOvers > 0) {
        // The handed-over set and the tree its keys lie in stay as they are
        // until the find has copied them.
        if (bReset || m_nDeferredRebuild < 0) m_nDeferredRebuild = bReset ? 1 : 0;
        return;
    }
    // A failure clears m_bRebuilding so the selection handler works again, and passes the error
    // code to the owner instead of propagating it.
    try {
        RebuildTreeOrThrow(bReset, pChanged);
    } catch (const CExcept& e) {
        m_bRebuilding = false;
        PostToOwner(UM_FIND_ERROR, e.m_nCode, 0);
    } catch (const std::bad_alloc&) {
        m_bRebuilding = false;
        PostToOwner(UM_FIND_ERROR, ZV_ERR_MEMORY, 0);
    }
}

void CFindDialog::RebuildTreeOrThrow(bool bReset, CLogNode* pChanged) {
    // A patch in place is possible only when this is not a reset, a set and a tree already exist,
    // and the shown items cover the whole tree.
    if (!bReset && m_pConditions && m_pMemberTree && m_shown.IsWhole()) {
        PatchTree(pChanged);
        return;
    }
    // CollectTree may return null. The tree is then empty, and SelectAfterRebuild disables the
    // editing controls.
    CLogNode* pNew = CollectTree();
    CLogNode* pSelect = nullptr;
    try {
        // A reset starts with an empty set. Otherwise each condition moves to the matching node of
        // the new tree, and the old selection's node is mapped the same way so it can be selected
        // again.
        if (bReset || !m_pConditions) {
            // The new set exists before the old one goes.
            CSearchConditionSet* pSet = NewConditionSet();
            FreeConditionSet(m_pConditions);
            m_pConditions = pSet;
        } else {
            pSelect = RemapConditions(pNew, GetItemNode(m_tree.GetSelectedItem()));
        }
    } catch (...) {
        FreeNodeTree(pNew);
        throw;
    }
    // Set once the first build succeeds, so that OnShowWindow does not rebuild at a later showing.
    m_bTreeBuilt = true;
    // The items go before the nodes they show.
    m_bRebuilding = true;
    // The items' lParam values point into the old tree, and their images are fetched by callback.
    // They must be gone before FreeNodeTree, or a paint would read freed nodes.
    m_shown.DeleteAllItems();
    CLogNode* pOld = m_pMemberTree;
    m_pMemberTree = pNew;
    FreeNodeTree(pOld);
    // Returns the item made for pSelect, or null if pSelect is null or has no item.
    HTREEITEM hSelect = InsertTreeItems(TVI_ROOT, m_pMemberTree, pSelect);
    m_bRebuilding = false;
    // This runs after the flag is cleared, so the selection change it causes loads the new item's
    // condition.
    SelectAfterRebuild(hSelect);
}

void CFindDialog::SelectAfterRebuild(HTREEITEM hSelect) {
    // If the old selection has no match, the root item is selected instead.
    if (!hSelect) hSelect = m_tree.GetRootItem();  // the first item of the new tree
    if (hSelect) {
        m_tree.SelectItem(hSelect);
    } else {
        LoadCondition(nullptr);
        EnableConditionControls(FALSE);
    }
    UpdateCheckedCount();
}

// The selected node is taken before the patch, because it may lose its item.
void CFindDialog::PatchTree(CLogNode* pChanged) {
    CLogNode* pSelected = GetItemNode(m_tree.GetSelectedItem());
    m_bRebuilding = true;
    try {
        // PatchMember runs only when a checked root set exists and both the object box and the
        // path radio are set. Short-circuiting skips it otherwise. When it is skipped or returns
        // false, a freshly collected tree is patched in instead.
        const bool bMember = m_pCheckedRoots && m_chkObject.GetCheck() == BST_CHECKED &&
                             m_radPath.GetCheck() == BST_CHECKED &&
                             m_shown.PatchMember(m_pMemberTree, *m_pCheckedRoots, pChanged, m_nViewIndex,
                                                 m_chkClient.GetCheck() == BST_CHECKED,
                                                 m_chkLabel.GetCheck() == BST_CHECKED, TRUE);
        if (!bMember) m_shown.Patch(m_pMemberTree, CollectTree());
    } catch (...) {
        // The flag is cleared before the exception reaches RebuildTree, which reports it.
        m_bRebuilding = false;
        throw;
    }
    // As after a refill: nothing stays selected, then the same member (when
    // it stayed) or the first item is selected and shows its stored condition.
    HTREEITEM hSelect = pSelected ? m_shown.ItemOf(pSelected) : nullptr;
    // Deselecting with m_bRebuilding still set bypasses the handler, which would normally clear
    // the old item's bold state. It is cleared here by hand.
    if (hSelect) m_tree.SetItemState(hSelect, 0, TVIS_BOLD);
    m_tree.SelectItem(nullptr);
    m_bRebuilding = false;
    SelectAfterRebuild(hSelect);
}

// Drops the node's condition so that no condition keeps a key that is going away. Without a set
// this does nothing.
void CFindDialog::ForgetNode(CLogNode* pNode) {
    if (m_pConditions) m_pConditions->RemoveCondition(pNode);
}

// Returns the new node matched by pSelected, but only when pSelected was a key with a condition.
// Otherwise it returns null and SelectAfterRebuild falls back to the root. Both walks use the
// set's own m_cursor as the iterator.
CLogNode* CFindDialog::RemapConditions(CLogNode* pNewTree, CLogNode* pSelected) {
    CSearchConditionSet* pNew = NewConditionSet();
    CLogNode* pResult = nullptr;
    CSearchConditionSet* pOld = m_pConditions;
    const bool bWalk = pNewTree && pOld && !pOld->m_conditions.empty();
    // First the new map is filled while the old set still owns every
    // condition: a failed insertion leaves the old set as it was.
    try {
        if (bWalk) {
            for (pOld->m_cursor = pOld->m_conditions.begin(); pOld->m_cursor != pOld->m_conditions.end();
                 ++pOld->m_cursor) {
                CLogNode* k = pOld->m_cursor->first;
                // Entries with a null key or a condition already given up are skipped.
                if (!k || !pOld->m_cursor->second) continue;
                CLogNode* m = FindMatchingNode(k, pNewTree);
                if (!m) continue;
                // Two old members on one new node: the later one wins.
                pNew->Adopt(m, pOld->m_cursor->second);
                if (k == pSelected) pResult = m;
            }
        }
    } catch (const std::bad_alloc&) {
        // Clearing the map first keeps FreeConditionSet from freeing conditions the old set still
        // owns. The failure is rethrown as the memory code.
        pNew->m_conditions.clear();  // the conditions are still the old set's
        FreeConditionSet(pNew);
        throw CExcept(ZV_ERR_MEMORY);
    }
    // Then the old set gives up the conditions that moved; a replaced one
    // stays there and is freed with it.
    if (bWalk) {
        // Example: old keys A and B both match new node N. After the first walk, N holds B's
        // condition. Here only B's entry is cleared, so A's condition is freed with the old set
        // and B's lives on in the new one.
        for (pOld->m_cursor = pOld->m_conditions.begin(); pOld->m_cursor != pOld->m_conditions.end();
             ++pOld->m_cursor) {
            CLogNode* k = pOld->m_cursor->first;
            if (!k || !pOld->m_cursor->second) continue;
            CLogNode* m = FindMatchingNode(k, pNewTree);
            auto it = m ? pNew->m_conditions.find(m) : pNew->m_conditions.end();
            if (it != pNew->m_conditions.end() && it->second == pOld->m_cursor->second)
                pOld->m_cursor->second = nullptr;
        }
    }
    // m_pConditions is still pOld at this point. Freeing it frees only the conditions that did not
    // move.
    FreeConditionSet(m_pConditions);
    m_pConditions = pNew;
    return pResult;
}

// Finds the node in pNewTree at the same place as pNode. It matches the parent recursively, then
// looks up pNode's name among that match's children. Top-level nodes are matched by name in
// pNewTree's chain.
CLogNode* CFindDialog::FindMatchingNode(CLogNode* pNode, CLogNode* pNewTree) {
    if (!pNode) return nullptr;
    CLogNode* pLeft = pNode;
    CLogNode* pParent = pNode->m_pBack;
    // m_pBack links to the previous sibling, and the first child links back to its parent. Walking
    // back stops at the node whose first child is the chain's head, which is the parent. It stops
    // at null for a top-level chain.
    while (pParent && pParent->m_pChildren != pLeft) {
        pLeft = pParent;
        pParent = pParent->m_pBack;
    }
    if (pParent) {
        CLogNode* pMatch = FindMatchingNode(pParent, pNewTree);
        return pMatch ? NodeFindSiblingByName(pMatch->m_pChildren, pNode) : nullptr;
    }
    const int nClient = NodeClientId(pNode);
    CLogNode* p = NodeFindSiblingByName(pNewTree, pNode);
    // With the client box set, same-named top nodes of other clients are skipped. For example,
    // with two top nodes called x for clients 1 and 2, an old node x of client 2 matches only the
    // second.
    if (m_chkClient.GetCheck() != BST_CHECKED) return p;
    while (p && NodeClientId(p) != nClient) p = NodeFindSiblingByName(p->m_pNext, pNode);
    return p;
}

// Items are made through m_shown, which returns the item of pWanted if it inserts one.
HTREEITEM CFindDialog::InsertTreeItems(HTREEITEM hParent, CLogNode* pChain, CLogNode* pWanted) {
    return m_shown.InsertItems(hParent, pChain, pWanted);
}

// Only member entries can be checked; every other node, or a node without an entry, gets the fixed
// image. A node being toggled shows its pending image. Any other node shows checked exactly when
// it has an enabled condition.
int CFindDialog::ImageOf(const CLogNode* pNode) const {
    if (!pNode || !pNode->m_pEntry || pNode->m_pEntry->Kind() != LOGK_MEMBER) return FIND_IMAGE_FIXED;
    if (pNode == m_pToggled) return m_nToggledImage;
    CSearchCondition* pCond = m_pConditions ? m_pConditions->FindCondition(const_cast<CLogNode*>(pNode)) : nullptr;
    return pCond && pCond->IsEnabled() ? FIND_IMAGE_CHECKED : FIND_IMAGE_UNCHECKED;
}

// lParam is the node pointer that InsertTreeItem stored. Both images get the same value, so
// selecting an item does not change its check.
void CFindDialog::OnTreeGetDispInfo(NMTVDISPINFOW* pInfo) const {
    TVITEMW& item = pInfo->item;
    if (!(item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))) return;
    const int nImage = ImageOf(reinterpret_cast<const CLogNode*>(item.lParam));
    if (item.mask & TVIF_IMAGE) item.iImage = nImage;
    if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = nImage;
}

void CFindDialog::RefreshItem(HTREEITEM hItem, CLogNode* pNode) {
    // The image follows the node by itself.
    m_tree.SetItemText(hItem, FormatItemText(pNode));
}

// The tree view copies pszText during the insert, so the local CBstr only has to live until
// InsertItem returns.
HTREEITEM CFindDialog::InsertTreeItem(HTREEITEM hParent, CLogNode* pNode, HTREEITEM hAfter) {
    CBstr text = FormatItemText(pNode);
    TVINSERTSTRUCTW tvi{};
    tvi.hParent = hParent;
    tvi.hInsertAfter = hAfter;
    tvi.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    tvi.item.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(text));
    // The image is asked for when the item is drawn or read: a check
    // change touches no item (the control's work per item grows with all
    // its items).
    tvi.item.iImage = I_IMAGECALLBACK;
    tvi.item.iSelectedImage = I_IMAGECALLBACK;
    tvi.item.lParam = reinterpret_cast<LPARAM>(pNode);
    tvi.item.cChildren = pNode->m_pChildren ? 1 : 0;  // a closed node shows its button
    HTREEITEM h = m_tree.InsertItem(&tvi);
    // A failed insert throws, so callers never receive a null item.
    if (!h) throw CExcept(ZV_ERR_INSERT_DIALOGITEM);
    return h;
}

// Builds an item's label from its entry. For example, a call with client 3 and name f gives
// "Client = 3   f". A call with client 0 shows the name alone. A null node or entry gives an empty
// text.
CBstr CFindDialog::FormatItemText(const CLogNode* pNode) {
    CBstr text;
    const CLogEntry* e = pNode ? pNode->m_pEntry : nullptr;
    if (!e) return text;
    switch (e->Kind()) {
    case LOGK_CALL:
        if (e->ClientId() != 0 && e->m_name.Length() != 0)
            text.Format(L"Client = %i   %s", e->ClientId(), static_cast<LPCOLESTR>(e->m_name));
        else if (e->ClientId() != 0)
            text.Format(L"Client = %i", e->ClientId());
        else
            text.Format(L"%s", static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_OBJECT:
        text.Format(L"(%s) (%s) %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_value),
                    static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_ARRAY:
        text.Format(L"(%s) %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_ITEMS:
        text.Format(L"%s", static_cast<LPCOLESTR>(e->m_name));
        break;
    default:
        text.Format(L"(%s) %s = %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_name),
                    static_cast<LPCOLESTR>(e->m_value));
        break;
    }
    return text;
}

// The item data is the CLogNode pointer set at insertion; a null handle gives null.
CLogNode* CFindDialog::GetItemNode(HTREEITEM hItem) const {
    return hItem ? reinterpret_cast<CLogNode*>(m_tree.GetItemData(hItem)) : nullptr;
}

// Returns null when the item has no node, there is no set, or the node has no condition yet.
CSearchCondition* CFindDialog::FindItemCondition(HTREEITEM hItem) const {
    CLogNode* p = GetItemNode(hItem);
    return (p && m_pConditions) ? m_pConditions->FindCondition(p) : nullptr;
}

// Because images are callbacks, reading one goes through OnTreeGetDispInfo and ImageOf, so the
// result includes a pending toggle. It returns 0 for a null handle or a failed read.
int CFindDialog::ItemImage(HTREEITEM hItem) const {
    int nImage = 0, nSelected = 0;
    if (!hItem || !m_tree.GetItemImage(hItem, nImage, nSelected)) return 0;
    return nImage;
}

// --- checks -------------------------------------------------------------------------

int CFindDialog::ToggleItemCheck(HTREEITEM hItem) {
    // A null item or a fixed item cannot be toggled and reports the fixed image.
    const int nOld = ItemImage(hItem);
    if (!hItem || nOld == FIND_IMAGE_FIXED) return FIND_IMAGE_FIXED;
    const int nNew = nOld == FIND_IMAGE_CHECKED ? FIND_IMAGE_UNCHECKED : FIND_IMAGE_CHECKED;
    // The item shows the new check until ApplyItemCheck gives it to the condition.
    m_pToggled = GetItemNode(hItem);
    m_nToggledImage = nNew;
    // Selecting again stores the previous selection's condition and loads this one.
    m_tree.SelectItem(nullptr);
    m_tree.SelectItem(hItem);
    return nNew;
}

// The image must come from ToggleItemCheck. The condition is created if needed and takes the
// check, after which the pending override is dropped.
void CFindDialog::ApplyItemCheck(HTREEITEM hItem, int nImage) {
    CLogNode* pNode = GetItemNode(hItem);
    ApplyNodeCheck(pNode, nImage);
    if (pNode == m_pToggled) m_pToggled = nullptr;  // its condition shows the check now
}

// The condition is created on demand, even for an uncheck. When a member is checked and
// bSelectColor is set, the colour list shows its condition's colour.
void CFindDialog::ApplyNodeCheck(CLogNode* pNode, int nImage, bool bSelectColor) {
    if (nImage == FIND_IMAGE_FIXED || !m_pConditions || !pNode) return;
    CSearchCondition* pCond = m_pConditions->GetOrCreateCondition(pNode);
    m_pConditions->SetEnabled(pCond, nImage == FIND_IMAGE_CHECKED);
    if (nImage == FIND_IMAGE_CHECKED && bSelectColor) SelectColor(pCond->ColorIndex());
}

// The guard clears m_pToggled at every exit, including a throw. After that, ImageOf again shows
// the condition's real state.
void CFindDialog::ToggleByUser(HTREEITEM hItem) {
    // A failure half way leaves the item showing its condition's check.
    struct CToggled {
        const CLogNode*& rp;
        ~CToggled() { rp = nullptr; }
    } toggled{m_pToggled};
    const int nImage = ToggleItemCheck(hItem);
    ApplyItemCheck(hItem, nImage);
    UpdateCheckedCount();
    // Images are fetched when the tree paints, so a repaint is the only way the new check becomes
    // visible.
    m_tree.Invalidate();
}

void CFindDialog::CheckAllItems(CLogNode* pFirst, BOOL bCheck) {
    // The members in the order of their items (each one's children before
    // its next sibling), which gives the new conditions their colours. The
    // check of a member is its condition's enabled bit, which its item shows
    // at its next painting; the colour list ends on the last member checked.
    const int nWanted = bCheck ? FIND_IMAGE_CHECKED : FIND_IMAGE_UNCHECKED;
    CSearchCondition* pLast = nullptr;
    // A failure half way keeps what changed up to it, then passes on.
    std::exception_ptr failure;
    try {
        // The stack is popped in preorder because each node's sibling is pushed before its
        // children. For example, A with child A1 and sibling B gives A, A1, B. Members that are
        // fixed or already in the wanted state are skipped.
        std::vector<CLogNode*> pending{pFirst};
        while (!pending.empty()) {
            CLogNode* p = pending.back();
            pending.pop_back();
            if (!p) continue;
            pending.push_back(p->m_pNext);
            pending.push_back(p->m_pChildren);
            const int nImage = ImageOf(p);
            if (nImage == FIND_IMAGE_FIXED || nImage == nWanted) continue;
            ApplyNodeCheck(p, nWanted, false);
            if (bCheck) pLast = m_pConditions->FindCondition(p);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (pLast) SelectColor(pLast->ColorIndex());
    if (failure) std::rethrow_exception(failure);
}

// The grouping options are enabled only while no condition is enabled. The all-select box shows
// whether any condition is enabled.
void CFindDialog::UpdateCheckedCount() {
    const int n = m_pConditions ? m_pConditions->CountEnabled() : 0;
    for (CButton* p : {&m_chkClient, &m_chkLabel, &m_radPath, &m_radName}) p->EnableWindow(n == 0);
    m_chkAllSelect.SetCheck(n != 0 ? BST_CHECKED : BST_UNCHECKED);
}

// --- conditions ------------------------------------------------------------------------

void CFindDialog::StoreCondition(HTREEITEM hItem) {
    // Only an existing condition is updated. Its enabled bit follows the image the item shows,
    // which includes a pending toggle.
    const int nImage = ItemImage(hItem);
    if (!hItem || nImage == FIND_IMAGE_FIXED) return;
    CSearchCondition* pCond = FindItemCondition(hItem);
    if (!pCond) return;
    m_pConditions->SetEnabled(pCond, nImage == FIND_IMAGE_CHECKED);
    CBstr text1 = WindowTextOf(m_cboValue1);
    pCond->SetComparison1(text1, static_cast<int>(GetComboItemData(m_cboOperator1)),
                          m_chkCase1.GetCheck() == BST_CHECKED);
    CAppSettings::Get().AddRecentFind(text1);
    CBstr text2 = WindowTextOf(m_cboValue2);
    pCond->SetComparison2(text2, static_cast<int>(GetComboItemData(m_cboOperator2)),
                          m_chkCase2.GetCheck() == BST_CHECKED);
    CAppSettings::Get().AddRecentFind(text2);
    // A condition that is now valid loses its invalid flag. Nothing here sets that flag.
    if (pCond->IsValid()) pCond->m_flags &= ~SCF_INVALID;
    if (m_radAnd.GetCheck() == BST_CHECKED) pCond->m_flags |= SCF_AND;
    else pCond->m_flags &= ~SCF_AND;
}

// A null item, or an item without a condition, resets the controls to their defaults and leaves
// the colour list as it is.
void CFindDialog::LoadCondition(HTREEITEM hItem) {
    if (CSearchCondition* pCond = FindItemCondition(hItem)) {
        m_cboValue1.SetWindowText(pCond->m_text1);
        m_cboValue2.SetWindowText(pCond->m_text2);
        SelectComboItemByData(m_cboOperator1, pCond->Operator1());
        SelectComboItemByData(m_cboOperator2, pCond->Operator2());
        m_chkCase1.SetCheck((pCond->m_flags & SCF_CASE1) ? BST_CHECKED : BST_UNCHECKED);
        m_chkCase2.SetCheck((pCond->m_flags & SCF_CASE2) ? BST_CHECKED : BST_UNCHECKED);
        const bool bAnd = (pCond->m_flags & SCF_AND) != 0;
        m_radAnd.SetCheck(bAnd ? BST_CHECKED : BST_UNCHECKED);
        m_radOr.SetCheck(bAnd ? BST_UNCHECKED : BST_CHECKED);
        SelectColor(pCond->ColorIndex());
    } else {
        m_cboValue1.SetWindowText(L"");
        m_cboValue2.SetWindowText(L"");
        m_cboOperator1.SetCurSel(0);
        m_cboOperator2.SetCurSel(0);
        m_chkCase1.SetCheck(BST_UNCHECKED);
        m_chkCase2.SetCheck(BST_UNCHECKED);
        m_radAnd.SetCheck(BST_CHECKED);
        m_radOr.SetCheck(BST_UNCHECKED);
    }
}

// The case boxes are not in the list. When enabling, the type indicators decide them by the parsed
// value's type; when disabling, they are switched off directly.
void CFindDialog::EnableConditionControls(BOOL bEnable) {
    CWnd* controls[] = {&m_lstColor,  &m_cboOperator1, &m_cboOperator2, &m_cboValue1, &m_cboValue2, &m_radAnd,
                        &m_radOr,     &m_btnQuote1,    &m_btnQuote2,    &m_lblType1,  &m_lblType2};
    for (CWnd* p : controls) p->EnableWindow(bEnable);
    if (bEnable) {
        UpdateTypeIndicator(m_cboValue1, m_lblType1, m_cboOperator1, m_chkCase1);
        UpdateTypeIndicator(m_cboValue2, m_lblType2, m_cboOperator2, m_chkCase2);
    } else {
        m_chkCase1.EnableWindow(FALSE);
        m_chkCase2.EnableWindow(FALSE);
    }
}

// For comparison operators the value is parsed, its type name is shown, and case matching is
// offered only for string values. Pattern operators always compare text.
void CFindDialog::UpdateTypeIndicator(CComboBox& valueBox, CStatic& indicator, CComboBox& operatorBox,
                                      CButton& caseBox) {
    const int nOperator = static_cast<int>(GetComboItemData(operatorBox));
    if (nOperator < SOP_BEGINS) {
        CSearchValue value;
        CBstr text = WindowTextOf(valueBox);
        value.Parse(text);
        indicator.SetWindowText(value.GetTypeName());
        caseBox.EnableWindow(value.Kind() == SVK_STRING);
    } else {
        indicator.SetWindowText(L"String");
        caseBox.EnableWindow(TRUE);
    }
}

// Returns TRUE when the type label should warn, and only for a selected, checked member. An empty
// or null value warns in the first box only. A string value never warns. Any other kind must fit
// the member's type category; for example, a hex value on a floating member warns.
BOOL CFindDialog::IsValueMismatch(CComboBox& valueBox, BOOL bFirst) {
    HTREEITEM hSel = m_tree.GetSelectedItem();
    if (!hSel || ItemImage(hSel) != FIND_IMAGE_CHECKED) return FALSE;
    CBstr text = WindowTextOf(valueBox);
    if (text.Length() == 0) return bFirst;
    CSearchValue value;
    value.Parse(text);
    const int nKind = value.Kind();
    if (nKind == SVK_NULL) return bFirst;
    if (nKind == SVK_STRING) return FALSE;
    bool bAccepted = false;
    switch (GetTypeCategory(GetItemNode(hSel))) {
    case STC_INTEGER:
        bAccepted = nKind == SVK_INTEGER || nKind == SVK_HEX || nKind == SVK_POINT || nKind == SVK_EXPONENT;
        break;
    case STC_FLOATING:
    case STC_DECIMAL:
        bAccepted = nKind == SVK_INTEGER || nKind == SVK_POINT || nKind == SVK_EXPONENT;
        break;
    case STC_DATE:    bAccepted = nKind == SVK_DATE; break;
    case STC_BOOLEAN: bAccepted = nKind == SVK_BOOLEAN; break;
    default:          bAccepted = false; break;
    }
    return bAccepted ? FALSE : TRUE;
}

// If the text starts or ends with a quote, all leading and trailing quotes are removed; otherwise
// it is wrapped in quotes. For example, "abc becomes abc, and abc becomes "abc".
void CFindDialog::ToggleQuotes(CComboBox& valueBox) {
    std::wstring s = valueBox.GetWindowText();
    if (!s.empty() && (s.front() == L'"' || s.back() == L'"')) {
        while (!s.empty() && s.back() == L'"') s.pop_back();
        size_t n = 0;
        while (n < s.size() && s[n] == L'"') ++n;
        s.erase(0, n);
    } else {
        s = L"\"" + s + L"\"";
    }
    valueBox.SetWindowText(s.c_str());
}

// Matches item data rather than the index; if no item matches, the selection stays as it is.
void CFindDialog::SelectColor(int nIndex) {
    for (int i = 0; i < SETTINGS_HIGHLIGHTS; ++i) {
        if (static_cast<int>(m_lstColor.GetItemData(i)) == nIndex) {
            m_lstColor.SetCurSel(i);
            return;
        }
    }
}

void CFindDialog::SelectComboItemByData(CComboBox& combo, DWORD_PTR value) {
    const int n = combo.GetCount();
    for (int i = 0; i < n; ++i) {
        if (combo.GetItemData(i) == value) {
            combo.SetCurSel(i);
            return;
        }
    }
}

// Returns 0 when nothing is selected, so the caller gets 0 rather than CB_ERR.
DWORD_PTR CFindDialog::GetComboItemData(const CComboBox& combo) {
    const int n = combo.GetCurSel();
    return n == CB_ERR ? 0 : combo.GetItemData(n);
}

void CFindDialog::FillOperatorCombo(CComboBox& combo) {
    combo.ResetContent();
    for (const auto& op : kOperators) {
        const int i = combo.AddString(op.pszText);
        // A string that could not be added throws, so the combo never holds an operator without
        // its code.
        if (i < 0) throw CExcept(ZV_ERR_MEMORY_BSTR);
        combo.SetItemData(i, static_cast<DWORD_PTR>(op.nOperator));
    }
}

// Item i carries highlight index i, which SelectColor and OnColorSelChange look up. A row that
// fails to add is skipped.
void CFindDialog::FillColorList() {
    m_lstColor.ResetContent();
    m_lstColor.FitItems(SETTINGS_HIGHLIGHTS);
    for (int i = 0; i < SETTINGS_HIGHLIGHTS; ++i) {
        const int n = m_lstColor.AddString(L"");
        if (n >= 0) m_lstColor.SetItemData(n, static_cast<DWORD_PTR>(i));
    }
    m_lstColor.SetCurSel(0);
}

// --- handlers of the tree and the editing controls ----------------------------------------

template <class F>
void CFindDialog::ReportAndClose(F&& f) {
    UINT nCode = 0;
    if (!Fails(f, nCode)) return;
    CExcept(nCode).Report();
    PostMessage(WM_CLOSE);
}

void CFindDialog::OnShowWindow(BOOL bShow, UINT) {
    // The tree is filled at the first showing; hiding the dialog or
    // minimizing its owner keeps what the user typed.
    if (bShow && !m_bTreeBuilt) RebuildTree(true);
}

// Every item is drawn in the window colours. An enabled condition gets its highlight background,
// or the warning colour when it is flagged invalid. CDRF_NEWFONT makes the control use the changed
// colours.
LRESULT CFindDialog::OnTreeCustomDraw(NMTVCUSTOMDRAW* pDraw) {
    switch (pDraw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        const CAppSettings& s = CAppSettings::Get();
        pDraw->clrText = s.WindowTextColor;
        pDraw->clrTextBk = s.WindowColor;
        CLogNode* pNode = reinterpret_cast<CLogNode*>(pDraw->nmcd.lItemlParam);
        CSearchCondition* pCond = (pNode && m_pConditions) ? m_pConditions->FindCondition(pNode) : nullptr;
        if (pCond && pCond->IsEnabled())
            pDraw->clrTextBk = (pCond->m_flags & SCF_INVALID) ? s.Font.Color[0] : s.Font.Highlight[pCond->ColorIndex()];
        return CDRF_NEWFONT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

// GetMessagePos gives the click in screen coordinates. The short casts keep negative positions on
// monitors left of or above the primary. Only a click on the icon toggles; a click on the expand
// button does not.
LRESULT CFindDialog::OnTreeClick() {
    ReportAndClose([&] {
        const DWORD pos = ::GetMessagePos();
        POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        m_tree.ScreenToClient(&pt);
        UINT nFlags = 0;
        HTREEITEM hItem = m_tree.HitTest(pt, &nFlags);
        if (!hItem || !(nFlags & TVHT_ONITEMICON) || (nFlags & TVHT_ONITEMBUTTON)) return;
        ToggleByUser(hItem);
    });
    return 0;
}

// Space toggles the selected item's check, just as a click on its icon does.
LRESULT CFindDialog::OnTreeKeyDown(NMTVKEYDOWN* pKey) {
    if (pKey->wVKey != VK_SPACE) return 0;
    ReportAndClose([&] {
        HTREEITEM hItem = m_tree.GetSelectedItem();
        if (!hItem) return;
        ToggleByUser(hItem);
    });
    return 0;
}

// During a rebuild the selection moves over items that are being replaced, so the change is
// ignored. The old item loses its bold state and has its condition stored. When both steps fail,
// the first error code is the one posted.
LRESULT CFindDialog::OnTreeSelChanged(NMTREEVIEWW* pTree) {
    if (m_bRebuilding) return 0;
    HTREEITEM hOld = pTree->itemOld.hItem;
    HTREEITEM hNew = pTree->itemNew.hItem;
    UINT nCode = 0;
    try {
        if (hOld) {
            m_tree.SetItemState(hOld, 0, TVIS_BOLD);
            StoreCondition(hOld);
            UpdateCheckedCount();
        }
    } catch (const CExcept& e) {
        nCode = e.m_nCode;
    } catch (const std::bad_alloc&) {
        nCode = ZV_ERR_MEMORY;
    }
    // The new selection shows its own condition whether or not the old one
    // could be stored; a failure is reported by the owner frame.
    try {
        if (hNew) {
            m_tree.SetItemState(hNew, TVIS_BOLD, TVIS_BOLD);
            LoadCondition(hNew);
            EnableConditionControls(ItemImage(hNew) == FIND_IMAGE_CHECKED);
        }
    } catch (const CExcept& e) {
        if (!nCode) nCode = e.m_nCode;
    } catch (const std::bad_alloc&) {
        if (!nCode) nCode = ZV_ERR_MEMORY;
    }
    if (nCode) PostToOwner(UM_FIND_ERROR, nCode, 0);
    return 0;
}

// The low two bits carry the expand or collapse action; the other bits are flags.
LRESULT CFindDialog::OnTreeItemExpanding(NMTREEVIEWW* pTree) {
    // A closed member gets its children's items as it opens.
    if ((pTree->action & 0x0003) == TVE_EXPAND) ReportToOwner([&] { m_shown.OpenItem(pTree->itemNew.hItem); });
    return 0;
}

// Applies the box to every member. The selected item's controls and colour then follow its new
// check.
void CFindDialog::OnAllSelectClicked() {
    ReportAndClose([&] {
        CheckAllItems(m_pMemberTree, m_chkAllSelect.GetCheck() == BST_CHECKED);
        UpdateCheckedCount();
        HTREEITEM hSel = m_tree.GetSelectedItem();
        if (hSel) {
            const bool bChecked = ItemImage(hSel) == FIND_IMAGE_CHECKED;
            EnableConditionControls(bChecked);
            if (bChecked)
                if (CSearchCondition* pCond = FindItemCondition(hSel)) SelectColor(pCond->ColorIndex());
        }
        m_tree.Invalidate();
    });
}

// The label is invalidated so that OnCtlColorStatic re-checks the warning background against the
// new text.
void CFindDialog::OnValue1Changed() {
    ReportToOwner([&] { UpdateTypeIndicator(m_cboValue1, m_lblType1, m_cboOperator1, m_chkCase1); });
    m_lblType1.Invalidate();
}

void CFindDialog::OnValue2Changed() {
    ReportToOwner([&] { UpdateTypeIndicator(m_cboValue2, m_lblType2, m_cboOperator2, m_chkCase2); });
    m_lblType2.Invalidate();
}

// After the quotes change, the value is parsed again so the type label matches the new text.
void CFindDialog::OnQuote1Clicked() {
    ToggleQuotes(m_cboValue1);
    OnValue1Changed();
}

void CFindDialog::OnQuote2Clicked() {
    ToggleQuotes(m_cboValue2);
    OnValue2Changed();
}

// Only an existing condition takes the new colour; the tree repaints to show it.
void CFindDialog::OnColorSelChange() {
    HTREEITEM hSel = m_tree.GetSelectedItem();
    const int n = m_lstColor.GetCurSel();
    if (!hSel || n == LB_ERR) return;
    const DWORD_PTR data = m_lstColor.GetItemData(n);
    if (data == static_cast<DWORD_PTR>(LB_ERR)) return;
    if (CSearchCondition* pCond = FindItemCondition(hSel)) {
        m_pConditions->SetColor(pCond, static_cast<int>(data));
        m_tree.Invalidate();
    }
}

// The two type labels get the warning background when their value does not fit the member. Any
// other static, or a failed check, keeps the dialog's default colours.
LRESULT CFindDialog::OnCtlColorStatic(HDC hdc, HWND hCtl) {
    BOOL bWarn = FALSE;
    try {
        switch (::GetDlgCtrlID(hCtl)) {
        case IDC_FIND_TYPE1: bWarn = IsValueMismatch(m_cboValue1, TRUE); break;
        case IDC_FIND_TYPE2: bWarn = IsValueMismatch(m_cboValue2, FALSE); break;
        default: break;
        }
    } catch (const CExcept&) {
        bWarn = FALSE;  // a text that cannot be read now is judged at the next paint
    } catch (const std::bad_alloc&) {
        bWarn = FALSE;
    }
    if (!bWarn) return CDialog::WindowProc(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hCtl));
    ::SetBkColor(hdc, CAppSettings::Get().Font.Color[0]);
    return reinterpret_cast<LRESULT>(CAppSettings::Get().WarningBrush.GetSafeHandle());
}

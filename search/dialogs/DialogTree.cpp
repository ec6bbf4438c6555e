#include "search/dialogs/DialogTree.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <exception>

#include "search/dialogs/TreeReplace.h"
#include "server/core/NodeAlgo.h"

namespace {

LPCWSTR Text(const CBstr& s) { return s.m_str ? s.m_str : L""; }

// Whether the two entries show alike (kind, client, the three texts).
bool SameLook(const CLogEntry* a, const CLogEntry* b) {
    if (!a || !b) return a == b;
    const DWORD mask = LOGF_KIND_MASK | LOGF_CLIENT_MASK;
    return (a->m_flags & mask) == (b->m_flags & mask) && std::wcscmp(Text(a->m_name), Text(b->m_name)) == 0 &&
           std::wcscmp(Text(a->m_type), Text(b->m_type)) == 0 &&
           std::wcscmp(Text(a->m_value), Text(b->m_value)) == 0;
}

bool IsCallLine(const CLogNode* p) { return p->m_pEntry && p->m_pEntry->Kind() == LOGK_CALL; }

// The length of the chain, counted up to nLimit + 1.
size_t CountChain(const CLogNode* pChain, size_t nLimit) {
    size_t n = 0;
    for (; pChain && n <= nLimit; pChain = pChain->m_pNext) ++n;
    return n;
}

size_t CountNodes(const CLogNode* pChain) {
    size_t n = 0;
    for (const CLogNode* p = pChain; p; p = p->m_pNext) n += 1 + CountNodes(p->m_pChildren);
    return n;
}

}  // namespace

void CDialogTree::UseControl(HWND hNew) {
    m_tree.Detach();
    m_tree.Attach(hNew);
}

void CDialogTree::TakeControl() {
    const HWND hOld = m_tree.m_hWnd;
    const HWND hNew = MakeTreeTwin(hOld);
    if (!hNew) return;  // the template's own serves
    UseControl(hNew);
    ::DestroyWindow(hOld);
}

void CDialogTree::DeleteAllItems() {
    HWND hNew = m_tree.GetCount() > REPLACE_ITEMS ? ReplaceTreeControl(m_tree.m_hWnd) : nullptr;
    if (hNew) UseControl(hNew);
    else m_tree.DeleteAllItems();
    m_items.clear();
    m_bWhole = true;
}

void CDialogTree::ReleaseControl() {
    if (m_tree.GetCount() > REPLACE_ITEMS) {
        DropTreeControl(m_tree.m_hWnd, nullptr);
        m_tree.Detach();
    }
    m_items.clear();
}

HTREEITEM CDialogTree::InsertItems(HTREEITEM hParent, CLogNode* pChain, CLogNode* pWanted) {
    try {
        m_nRoom = OPEN_ITEMS;
        std::vector<CLogNode*> open;
        InsertLevel(hParent, pChain, open);
        OpenLevels(open, false);
    } catch (...) {
        m_bWhole = false;
        throw;
    }
    return pWanted ? ItemOf(pWanted) : nullptr;
}

void CDialogTree::InsertLevel(HTREEITEM hParent, CLogNode* pChain, std::vector<CLogNode*>& rOpen) {
    for (CLogNode* p = pChain; p; p = p->m_pNext) {
        HTREEITEM h = m_show.InsertItem(hParent, TVI_LAST, p);
        m_items[p] = CItem{h, p->m_pChildren == nullptr};
        if (m_nRoom) --m_nRoom;
        if (p->m_pChildren) rOpen.push_back(p);
    }
}

void CDialogTree::OpenLevels(std::vector<CLogNode*>& rOpen, bool bFirst) {
    // Level by level: the nodes opened add theirs behind the ones waiting.
    std::vector<HTREEITEM> opened;
    for (size_t i = 0; i < rOpen.size(); ++i) {
        CLogNode* p = rOpen[i];
        auto it = m_items.find(p);
        if (it == m_items.end() || it->second.bOpen) continue;
        const bool bByUser = bFirst && i == 0;  // the control expands it itself
        if (!bByUser && CountChain(p->m_pChildren, m_nRoom) > m_nRoom) continue;  // stays closed
        const HTREEITEM h = it->second.hItem;
        it->second.bOpen = true;
        InsertLevel(h, p->m_pChildren, rOpen);
        if (!bByUser) opened.push_back(h);
    }
    ExpandDeepestFirst(opened);
}

void CDialogTree::ExpandDeepestFirst(const std::vector<HTREEITEM>& items) {
    for (auto r = items.rbegin(); r != items.rend(); ++r) m_tree.Expand(*r, TVE_EXPAND);
}

void CDialogTree::OpenItem(HTREEITEM hItem) {
    auto* pNode = hItem ? reinterpret_cast<CLogNode*>(m_tree.GetItemData(hItem)) : nullptr;
    auto it = pNode ? m_items.find(pNode) : m_items.end();
    if (it == m_items.end() || it->second.hItem != hItem || it->second.bOpen) return;
    try {
        m_nRoom = OPEN_ITEMS;
        std::vector<CLogNode*> open{pNode};
        OpenLevels(open, true);  // the control expands the item itself
    } catch (...) {
        m_bWhole = false;
        throw;
    }
}

bool CDialogTree::IsOpen(const CLogNode* pNode) const {
    auto it = m_items.find(pNode);
    return it != m_items.end() && it->second.bOpen;
}

HTREEITEM CDialogTree::ItemOf(const CLogNode* pNode) const {
    auto it = m_items.find(pNode);
    return it == m_items.end() ? nullptr : it->second.hItem;
}

void CDialogTree::SetButton(HTREEITEM hItem, bool bChildren) {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_CHILDREN;
    item.hItem = hItem;
    item.cChildren = bChildren ? 1 : 0;
    m_tree.SetItem(&item);
}

void CDialogTree::Close(CLogNode* pNode) {
    auto it = m_items.find(pNode);
    if (it == m_items.end() || !it->second.bOpen) return;
    it->second.bOpen = false;
    const HTREEITEM h = it->second.hItem;
    for (CLogNode* c = pNode->m_pChildren; c; c = c->m_pNext) ForgetItems(c);
    // Closed with its children's items gone, and told again when opened.
    m_tree.Expand(h, TVE_COLLAPSE | TVE_COLLAPSERESET);
    while (HTREEITEM c = m_tree.GetChildItem(h)) m_tree.DeleteItem(c);
    m_tree.SetItemState(h, 0, TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    SetButton(h, pNode->m_pChildren != nullptr);
}

std::vector<CLogNode*> CDialogTree::CloseThinned() {
    std::vector<CLogNode*> closed;
    try {
        std::unordered_map<CLogNode*, size_t> drops;
        for (const CStep& s : m_steps)
            if ((s.act == CAct::Drop || s.act == CAct::DropItems) && s.hItem && s.pParent) ++drops[s.pParent];
        for (const auto& [pParent, n] : drops)
            if (n > THINNED_DROPS && IsOpen(pParent) && CountChain(pParent->m_pChildren, n) < n)
                closed.push_back(pParent);
    } catch (...) {
        return {};  // the items go one by one
    }
    for (CLogNode* p : closed) {
        for (CStep& s : m_steps)
            if ((s.act == CAct::Drop || s.act == CAct::DropItems) && s.pParent == p) s.hItem = nullptr;
        Close(p);
    }
    return closed;
}

void CDialogTree::CloseCrowded() {
    std::unordered_map<CLogNode*, size_t> inserts;
    for (const CStep& s : m_steps)
        if (s.act == CAct::Insert && s.pParent) ++inserts[s.pParent];
    for (const auto& [pParent, n] : inserts)
        if (n > OPEN_ITEMS) Close(pParent);
}

CDialogTree::CKey CDialogTree::KeyOf(const CLogNode* pParent, const CLogNode* pNode, bool bTop) {
    const CLogEntry* e = pNode->m_pEntry;
    LPCWSTR pszName = e ? Text(e->m_name) : L"";
    return CKey{pParent, std::wstring_view(pszName, std::wcslen(pszName)), bTop ? NodeClientId(pNode) : 0};
}

void CDialogTree::IndexLevel(const CLogNode* pParent, CLogNode* pChain, bool bTop) {
    int i = 0;
    for (CLogNode* p = pChain; p; p = p->m_pNext, ++i) {
        m_index.emplace(KeyOf(pParent, p, bTop), CPlace{p, i});  // the first of equal names stands
        IndexLevel(p, p->m_pChildren, false);
    }
}

void CDialogTree::Patch(CLogNode*& rpShown, CLogNode* pNew) {
    Prepare(nullptr, rpShown, pNew, true);
    rpShown = PatchLevel(nullptr, nullptr, rpShown, pNew, true, true, 0);
    RunSteps(rpShown);
}

bool CDialogTree::PatchMember(CLogNode*& rpShown, const CCheckedRootSet& set, CLogNode* pChanged, int nView,
                              BOOL bClient, BOOL bLabel, BOOL bFind) {
    if (!m_bWhole || !rpShown || !pChanged || IsCallLine(pChanged)) return false;
    // The call line's member that holds the change, and the call line: the
    // checks changed below that member alone (the call line's own check
    // does not count here).
    CLogNode* pMember = pChanged;
    CLogNode* pRoot = NodeListParent(pMember);
    while (pRoot && !IsCallLine(pRoot)) {
        pMember = pRoot;
        pRoot = NodeListParent(pMember);
    }
    if (!pRoot) return false;
    // The groups in the order of their first call lines now, against the
    // shown ones: the call line's group may have come or gone, nothing else.
    std::vector<const CLogNode*> firsts;
    for (const CLogNode* r : set)
        if (std::none_of(firsts.begin(), firsts.end(),
                         [&](const CLogNode* f) { return IsSameGroup(f, r, bClient, bLabel); }))
            firsts.push_back(r);
    CLogNode* pGroup = nullptr;   // the shown group that stays
    CLogNode* pGone = nullptr;    // or the shown group that goes
    CLogNode* pAfter = nullptr;   // the shown group before the one that goes or comes
    bool bNew = false;
    CLogNode* g = rpShown;
    CLogNode* pPrev = nullptr;
    for (size_t i = 0; g || i < firsts.size();) {
        const bool bOurs = g && IsSameGroup(g, pRoot, bClient, bLabel);
        if (g && i < firsts.size() && IsSameGroup(g, firsts[i], bClient, bLabel)) {
            if (bOurs) pGroup = g;
            pPrev = g;
            g = g->m_pNext;
            ++i;
        } else if (bOurs && !pGone && !bNew) {
            pGone = g;
            pAfter = pPrev;
            g = g->m_pNext;
        } else if (i < firsts.size() && IsSameGroup(firsts[i], pRoot, bClient, bLabel) && !pGone && !bNew) {
            bNew = true;
            pAfter = pPrev;
            ++i;
        } else {
            return false;  // the groups moved
        }
    }
    if (pGone) {
        PatchChild(rpShown, nullptr, pGone, pAfter, nullptr, rpShown);
        return true;
    }
    if (bNew) {
        // The call line alone makes the group.
        const CCheckedRootSet one{pRoot};
        CLogNode* pNew = ChildTreesToLists(MergeGroupMembers(
            GroupRootsByClientAndLabel(CopyCheckedRoots(one, nView, TRUE, TRUE, bFind), bClient, bLabel)));
        PatchChild(rpShown, nullptr, nullptr, pAfter, pNew, rpShown);
        return true;
    }
    if (!pGroup) return false;
    // The shown member of that name, or the one it is to follow (name order).
    const CLogEntry* e = pMember->m_pEntry;
    LPCWSTR pszName = e ? e->m_name.m_str : nullptr;
    CLogNode* pOld = pGroup->m_pChildren;
    pAfter = nullptr;
    for (; pOld; pAfter = pOld, pOld = pOld->m_pNext) {
        const int n = CompareNamesExact(pszName, pOld->m_pEntry ? pOld->m_pEntry->m_name.m_str : nullptr);
        if (n < 0) pOld = nullptr;
        if (n <= 0) break;
    }
    PatchChild(pGroup->m_pChildren, pGroup, pOld, pAfter,
               CollectGroupMember(set, pRoot, pMember, nView, bClient, bLabel, bFind), rpShown);
    return true;
}

void CDialogTree::PatchChild(CLogNode*& rpLevel, CLogNode* pParent, CLogNode* pOld, CLogNode* pAfter,
                             CLogNode* pNew, CLogNode* const& rpShown) {
    // The shown node leaves its siblings for the patch and comes back in
    // its place as the new one.
    CLogNode* pNext = pOld ? pOld->m_pNext : pAfter ? pAfter->m_pNext : rpLevel;
    const bool bHadChildren = rpLevel != nullptr;
    auto Link = [&](CLogNode* pNode) {
        CLogNode* pFirst = pNode ? pNode : pNext;
        if (pAfter) pAfter->m_pNext = pFirst;
        else rpLevel = pFirst;
        if (pFirst) pFirst->m_pBack = pAfter ? pAfter : pParent;
        if (pNode) {
            pNode->m_pNext = pNext;
            if (pNext) pNext->m_pBack = pNode;
        }
    };
    if (pOld) {
        Link(nullptr);
        pOld->m_pNext = pOld->m_pBack = nullptr;
    }
    try {
        Prepare(pParent, pOld, pNew, !pParent);
    } catch (...) {
        if (pOld) Link(pOld);
        throw;
    }
    Link(PatchLevel(pParent, pParent, pOld, pNew, !pParent, !pParent || IsOpen(pParent), 0));
    for (CStep& s : m_steps) {
        if (s.act != CAct::Insert || s.pParent != pParent) continue;
        s.pAfter = pAfter;
        s.bLast = pNext == nullptr;
    }
    if (pParent && !bHadChildren && rpLevel)
        m_steps.push_back(CStep{CAct::Expand, pParent, nullptr, nullptr, nullptr, false});
    if (pParent && bHadChildren && !rpLevel)
        m_steps.push_back(CStep{CAct::Bare, pParent, nullptr, nullptr, nullptr, false});
    if (pParent && rpLevel && !IsOpen(pParent))
        m_steps.push_back(CStep{CAct::Open, pParent, nullptr, nullptr, nullptr, false});
    RunSteps(rpShown);
}

void CDialogTree::Prepare(const CLogNode* pParent, CLogNode* pOld, CLogNode* pNew, bool bTop) {
    // Everything the patch needs is had first: a failure here changes nothing.
    const size_t nOld = CountNodes(pOld), nNew = CountNodes(pNew);
    try {
        m_slots.resize(nNew);
        m_steps.clear();
        m_steps.reserve(nOld + 3 * nNew + 1);
        // The smaller side is indexed: a patch that takes 100,000 members
        // away or brings them looks at each once, and indexes the few.
        m_bIndexNew = nNew < nOld;
        m_index.clear();
        m_index.reserve(m_bIndexNew ? nNew : nOld);
        IndexLevel(pParent, m_bIndexNew ? pNew : pOld, bTop);
    } catch (...) {
        m_index.clear();
        FreeNodeTree(pNew);
        throw;
    }
    m_pSpent = nullptr;
}

void CDialogTree::RunSteps(CLogNode* pShown) {
    m_index.clear();
    FreeNodeTree(m_pSpent);
    m_pSpent = nullptr;
    // The control lays its items out once at the end, not at every change
    // (an item placed before many others costs a pass over all of them).
    m_tree.SetRedraw(FALSE);
    std::exception_ptr failed;
    try {
        ReplaceWhenThinned(pShown);
    } catch (...) {
        failed = std::current_exception();
    }
    struct CRedraw {
        CTreeCtrl& tree;
        ~CRedraw() { tree.SetRedraw(TRUE); }
    } redraw{m_tree};
    // What goes away first (this cannot fail), then what changes and comes.
    const std::vector<CLogNode*> reopen = failed ? std::vector<CLogNode*>() : CloseThinned();
    for (const CStep& s : m_steps)
        if (s.act == CAct::Drop || s.act == CAct::DropItems || s.act == CAct::Free) RunStep(s);
    if (failed) {
        // The kept nodes lost their items with the old control: the next
        // change refills.
        m_items.clear();
        m_bWhole = false;
        m_steps.clear();
        std::rethrow_exception(failed);
    }
    try {
        CloseCrowded();
        m_nRoom = OPEN_ITEMS;
        for (const CStep& s : m_steps)
            if (s.act != CAct::Drop && s.act != CAct::DropItems && s.act != CAct::Free) RunStep(s);
        for (CLogNode* p : reopen) {
            std::vector<CLogNode*> open{p};
            OpenLevels(open, true);
            if (HTREEITEM h = ItemOf(p)) m_tree.Expand(h, TVE_EXPAND);
        }
    } catch (...) {
        m_bWhole = false;
        m_steps.clear();
        throw;
    }
    m_steps.clear();
}

void CDialogTree::ReplaceWhenThinned(CLogNode* pShown) {
    const size_t nHeld = m_tree.GetCount();
    const size_t nKept = m_items.size();  // the items of what goes are forgotten already
    if (nHeld <= nKept || nHeld - nKept <= REPLACE_ITEMS || nHeld - nKept <= nKept) return;
    const HWND hOld = m_tree.m_hWnd;
    const HWND hNew = MakeTreeTwin(hOld);
    if (!hNew) return;
    // The old control goes once the kept items are read from it.
    struct CDrop {
        HWND hOld, hNew;
        ~CDrop() { DropTreeControl(hOld, hNew); }
    } drop{hOld, hNew};
    UseControl(hNew);
    m_tree.SetRedraw(FALSE);
    for (CStep& s : m_steps)
        if (s.act == CAct::Drop || s.act == CAct::DropItems) s.hItem = nullptr;
    std::vector<HTREEITEM> expand;
    CopyKeptItems(hOld, TVI_ROOT, pShown, expand);
    ExpandDeepestFirst(expand);
}

void CDialogTree::CopyKeptItems(HWND hOld, HTREEITEM hParent, CLogNode* pChain, std::vector<HTREEITEM>& rExpand) {
    for (CLogNode* p = pChain; p; p = p->m_pNext) {
        auto it = m_items.find(p);
        if (it == m_items.end()) continue;  // a node the steps insert
        const HTREEITEM hOldItem = it->second.hItem;
        const HTREEITEM h = m_show.InsertItem(hParent, TVI_LAST, p);
        it->second.hItem = h;
        if (!it->second.bOpen || !p->m_pChildren) continue;
        if (::SendMessageW(hOld, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hOldItem), TVIS_EXPANDED) &
            TVIS_EXPANDED)
            rExpand.push_back(h);
        CopyKeptItems(hOld, h, p->m_pChildren, rExpand);
    }
}

CLogNode* CDialogTree::PatchLevel(CLogNode* pParent, const CLogNode* pNewParent, CLogNode* pOld, CLogNode* pNew,
                                  bool bTop, bool bItems, size_t nBase) {
    // Each new node finds the shown node it stands on: the first new node
    // and the first shown node of a name pair up, the rest of that name
    // come or go. A shown node met after a later one keeps its node but
    // moves (its items are made again).
    size_t n = 0;
    for (CLogNode* p = pNew; p; p = p->m_pNext, ++n) {
        CSlot& slot = m_slots[nBase + n];
        slot = CSlot{p, nullptr, false, -1};
        if (m_bIndexNew) continue;  // the shown nodes look for theirs below
        auto it = m_index.find(KeyOf(pParent, p, bTop));
        if (it == m_index.end() || !it->second.pNode) continue;
        slot.pOld = it->second.pNode;
        slot.nOldIndex = it->second.nIndex;
        it->second.pNode = nullptr;
    }
    // Shown nodes that nothing stands on go, with all below them.
    int i = 0;
    for (CLogNode* o = pOld; o; ++i) {
        CLogNode* pNext = o->m_pNext;
        bool bTaken = false;
        if (m_bIndexNew) {
            auto it = m_index.find(KeyOf(pNewParent, o, bTop));
            if (it != m_index.end() && it->second.pNode) {
                CSlot& slot = m_slots[nBase + static_cast<size_t>(it->second.nIndex)];
                slot.pOld = o;
                slot.nOldIndex = i;
                it->second.pNode = nullptr;
                bTaken = true;
            }
        } else {
            auto it = m_index.find(KeyOf(pParent, o, bTop));
            bTaken = it != m_index.end() && it->second.nIndex == i && !it->second.pNode;
        }
        if (!bTaken) {
            o->m_pNext = nullptr;
            if (bItems) m_steps.push_back(CStep{CAct::Drop, o, ForgetItems(o), pParent, nullptr, false});
            else m_steps.push_back(CStep{CAct::Free, o, nullptr, nullptr, nullptr, false});
        }
        o = pNext;
    }
    // The shown nodes that keep their places: taken in the shown order.
    size_t nLastKept = SIZE_MAX;
    int nLastIndex = -1;
    for (size_t k = 0; k < n; ++k) {
        CSlot& slot = m_slots[nBase + k];
        if (slot.pOld && slot.nOldIndex > nLastIndex) {
            nLastIndex = slot.nOldIndex;
            slot.bKept = true;
            nLastKept = k;
        }
    }
    // The level in the new order.
    CLogNode* pHead = nullptr;
    CLogNode* pTail = nullptr;
    for (size_t k = 0; k < n; ++k) {
        CSlot& slot = m_slots[nBase + k];
        CLogNode* pNode = slot.pNew;
        if (CLogNode* o = slot.pOld) {
            // The node keeps its item; its children have theirs while it is open.
            const bool bItemsBelow = bItems && slot.bKept;
            if (bItems && !slot.bKept)
                m_steps.push_back(CStep{CAct::DropItems, o, ForgetItems(o), pParent, nullptr, false});
            if (bItemsBelow && !SameLook(o->m_pEntry, pNode->m_pEntry))
                m_steps.push_back(CStep{CAct::Refresh, o, nullptr, nullptr, nullptr, false});
            if (o->m_pEntry && pNode->m_pEntry) std::swap(o->m_pEntry, pNode->m_pEntry);
            const bool bHadChildren = o->m_pChildren != nullptr;
            o->m_pChildren = PatchLevel(o, pNode, o->m_pChildren, pNode->m_pChildren, false,
                                        bItemsBelow && IsOpen(o), nBase + n);
            if (bItemsBelow && !bHadChildren && o->m_pChildren)
                m_steps.push_back(CStep{CAct::Expand, o, nullptr, nullptr, nullptr, false});
            if (bItemsBelow && bHadChildren && !o->m_pChildren)
                m_steps.push_back(CStep{CAct::Bare, o, nullptr, nullptr, nullptr, false});
            if (bItemsBelow && o->m_pChildren && !IsOpen(o))
                m_steps.push_back(CStep{CAct::Open, o, nullptr, nullptr, nullptr, false});
            // It goes back with the shown node's former entry, with the others at the end.
            pNode->m_pBack = pNode->m_pChildren = nullptr;
            pNode->m_pNext = m_pSpent;
            m_pSpent = pNode;
            pNode = o;
        }
        if (bItems && !slot.bKept)
            m_steps.push_back(CStep{CAct::Insert, pNode, nullptr, pParent, pTail, nLastKept == SIZE_MAX || k > nLastKept});
        pNode->m_pBack = pTail ? pTail : pParent;
        if (pTail) pTail->m_pNext = pNode;
        else pHead = pNode;
        pTail = pNode;
    }
    if (pTail) pTail->m_pNext = nullptr;
    if (pHead && bTop) pHead->m_pBack = nullptr;
    return pHead;
}

void CDialogTree::RunStep(const CStep& s) {
    switch (s.act) {
    case CAct::Drop:
        if (s.hItem) m_tree.DeleteItem(s.hItem);
        ForgetNodes(s.pNode);
        FreeNodeTree(s.pNode);
        break;
    case CAct::DropItems:
        if (s.hItem) m_tree.DeleteItem(s.hItem);
        break;
    case CAct::Free:
        ForgetNodes(s.pNode);
        FreeNodeTree(s.pNode);
        break;
    case CAct::Refresh:
        if (HTREEITEM h = ItemOf(s.pNode)) m_show.RefreshItem(h, s.pNode);
        break;
    case CAct::Insert: {
        HTREEITEM hParent = TVI_ROOT;
        if (s.pParent) {
            auto it = m_items.find(s.pParent);
            if (it == m_items.end() || !it->second.bOpen) break;  // made when the parent is opened
            hParent = it->second.hItem;
        }
        HTREEITEM hAfter = s.bLast ? TVI_LAST : s.pAfter ? ItemOf(s.pAfter) : TVI_FIRST;
        HTREEITEM h = m_show.InsertItem(hParent, hAfter, s.pNode);
        m_items[s.pNode] = CItem{h, s.pNode->m_pChildren == nullptr};
        if (m_nRoom) --m_nRoom;
        if (s.pNode->m_pChildren) {
            std::vector<CLogNode*> open{s.pNode};
            OpenLevels(open, false);
        }
        break;
    }
    case CAct::Expand:
    case CAct::Bare: {
        auto it = m_items.find(s.pNode);
        if (it == m_items.end()) break;
        const HTREEITEM h = it->second.hItem;
        const bool bChildren = s.act == CAct::Expand;
        if (!bChildren) it->second.bOpen = true;  // nothing is left to make
        SetButton(h, bChildren);
        if (bChildren && it->second.bOpen) m_tree.Expand(h, TVE_EXPAND);
        break;
    }
    case CAct::Open: {
        // As a fill would have it.
        std::vector<CLogNode*> open{s.pNode};
        OpenLevels(open, false);
        break;
    }
    }
}

HTREEITEM CDialogTree::ForgetItems(CLogNode* pNode) {
    HTREEITEM h = nullptr;
    if (auto it = m_items.find(pNode); it != m_items.end()) {
        h = it->second.hItem;
        m_items.erase(it);
    }
    for (CLogNode* c = pNode->m_pChildren; c; c = c->m_pNext) ForgetItems(c);
    return h;
}

void CDialogTree::ForgetNodes(CLogNode* pChain) {
    for (CLogNode* p = pChain; p; p = p->m_pNext) {
        m_show.ForgetNode(p);
        ForgetNodes(p->m_pChildren);
    }
}

/*
 * Copies the checked parts of trace trees into fresh node trees and regroups those copies.
 * Siblings are chained through m_pNext and m_pBack, and a first child's m_pBack points at its
 * parent, which is what ParentOf walks. Every copy comes from the node pools through AllocNode and
 * CopyNode, and a part built before an exception is given back with FreeNodeTree before the
 * exception passes on. CopyCheckedRoots yields one copy per recorded root.
 * GroupRootsByClientAndLabel gathers copies under group call nodes, MergeGroupMembers merges each
 * group's members, and ChildTreesToLists and ChildListsToTrees switch the child form. The set
 * itself is kept by UpdateCheckedRoots and emptied by UncheckAllRoots.
 */
#include "server/core/CheckedRoots.h"
#include "server/core/NodeAlgo.h"
#include "server/core/Except.h"
#include <functional>
#include <new>

namespace {

inline DWORD KindOf(const CLogNode* p)
{
    // A node without an entry counts as a member.
    return p->m_pEntry ? p->m_pEntry->Kind() : LOGK_MEMBER;
}

inline LPCWSTR NameOf(const CLogNode* p)
{
    return p->m_pEntry ? p->m_pEntry->m_name.m_str : L"";
}

inline bool IsChecked(const CLogNode* p, int nView)
{
    // A node without an entry is never checked.
    return p->m_pEntry && p->NodeIsChecked(nView);
}

// A copy of one node with an entry of its own and no links.
inline CLogNode* CopyNode(const CLogNode* p)
{
    // If copying the entry texts throws, the fresh node goes back to the pools.
    CLogNode* pCopy = AllocNode();
    try {
        return pCopy->NodeCopyEntry(p);
    } catch (...) {
        FreeNodeTree(pCopy);
        throw;
    }
}

inline void AttachChildren(CLogNode* pParent, CLogNode* pList)
{
    pParent->m_pChildren = pList;
    // The first child's back link names the parent. ParentOf depends on this to tell a parent from
    // a previous sibling.
    if (pList)
        pList->m_pBack = pParent;
}

// A copy of one node holding pList as its children; when the copy cannot be
// made, pList goes back to the pools.
CLogNode* CopyNodeOver(const CLogNode* p, CLogNode* pList)
{
    CLogNode* d;
    try {
        // On failure pList is freed here, so the caller must not use it after a throw.
        d = CopyNode(p);
    } catch (...) {
        FreeNodeTree(pList);
        throw;
    }
    AttachChildren(d, pList);
    return d;
}

// The parent in list form: walk back links to the node whose first child is
// the node just left. Null for a top-level node.
const CLogNode* ParentOf(const CLogNode* p)
{
    // For a parent P whose children are A, B, C, a walk from C passes B and A; A is P's first
    // child, so P is returned.
    for (const CLogNode* x = p; x->m_pBack; x = x->m_pBack)
        if (x->m_pBack->m_pChildren == x)
            return x->m_pBack;
    return nullptr;
}

// Builds a list; on an exception the part built so far goes back to the pools.
struct CListBuilder {
    CLogNode* pHead = nullptr;
    CLogNode* pTail = nullptr;
    void Add(CLogNode* pChain) { NodeListAppend(pHead, pTail, pChain); }
    // Hands the list out and leaves nothing for the destructor to free.
    CLogNode* Take() { CLogNode* h = pHead; pHead = pTail = nullptr; return h; }
    ~CListBuilder() { FreeNodeTree(pHead); }
};

} // namespace

CLogNode* NodeListParent(CLogNode* pNode)
{
    return const_cast<CLogNode*>(ParentOf(pNode));
}

CLogNode* NodeTraceRoot(CLogNode* pNode)
{
    // Starts at pNode itself, then follows back links through previous siblings and parents.
    for (CLogNode* x = pNode; x; x = x->m_pBack)
        if (x->m_pEntry && x->m_pEntry->Kind() == LOGK_CALL)
            return x;
    return nullptr;
}

void UpdateCheckedRoots(CCheckedRootSet& set, CLogNode* pNode, BOOL bChecked, int nView)
{
    CLogNode* pRoot = NodeTraceRoot(pNode);
    if (!pRoot)
        return;
    try {
        // An uncheck removes the root only when nothing else under it is still checked. Inserting
        // a root already present changes nothing.
        if (bChecked || AnyNodeChecked(pRoot->m_pChildren, nView))
            set.insert(pRoot);
        else
            set.erase(pRoot);
    } catch (const std::bad_alloc&) {
        throw CExcept(ZV_ERR_MEMORY);
    }
}

BOOL AnyNodeChecked(const CLogNode* pChain, int nView)
{
    for (const CLogNode* x = pChain; x; x = x->m_pNext) {
        if (IsChecked(x, nView))
            return TRUE;
        if (x->m_pChildren && AnyNodeChecked(x->m_pChildren, nView))
            return TRUE;
    }
    return FALSE;
}

void UncheckAllRoots(CCheckedRootSet& set, int nView)
{
    // Each root clears itself and what follows it; a walk stops at a root
    // already done, since everything after that one is clear already.
    for (auto it = set.begin(); it != set.end(); ++it) {
        for (CLogNode* x = *it; x; x = x->m_pNext) {
            // std::less gives the same total order as the set. A recorded root that is lower than
            // the current one was cleared earlier in this walk.
            if (x != *it && std::less<CLogNode*>()(x, *it) && set.count(x))
                break;
            if (x->m_pEntry)
                x->NodeSetChecked(nView, FALSE);
            NodeUncheckTree(x->m_pChildren, nView);
        }
    }
    set.clear();
}

CLogNode* CopyCheckedRoots(const CCheckedRootSet& set, int nView, BOOL bObject, BOOL bPath, BOOL bFind)
{
    CListBuilder result;
    for (CLogNode* r : set) {
        // Without bObject, only a checked root is copied, and without its children.
        if (!bObject) {
            if (IsChecked(r, nView))
                result.Add(CopyNode(r));
            continue;
        }
        CLogNode* c = CopyNode(r);
        result.Add(c);
        // If collecting the children throws, c is already in the builder, which frees it.
        AttachChildren(c, bPath ? CopyCheckedPaths(r, nView, bFind) : CopyCheckedByName(r, nView, bFind));
    }
    return result.Take();
}

CLogNode* CopyCheckedPaths(const CLogNode* p, int nView, BOOL bFind)
{
    CListBuilder result;
    for (const CLogNode* c = p->m_pChildren; c; c = c->m_pNext)
        result.Add(CopyCheckedPath(c, nView, bFind));
    return result.Take();
}

CLogNode* CopyCheckedPath(const CLogNode* c, int nView, BOOL bFind)
{
    // A checked node is copied, together with its whole subtree when bFind is set. An unchecked
    // node is copied only as the ancestor of a checked descendant.
    if (IsChecked(c, nView)) {
        CLogNode* d = CopyNode(c);
        try {
            if (bFind)
                AttachChildren(d, NodeCopyTree(c->m_pChildren));
        } catch (...) {
            FreeNodeTree(d);
            throw;
        }
        return d;
    }
    CLogNode* sub = CopyCheckedPaths(c, nView, bFind);
    return sub ? CopyNodeOver(c, sub) : nullptr;
}

CLogNode* CollectGroupMember(const CCheckedRootSet& set, const CLogNode* pRoot, const CLogNode* pMember, int nView,
                             BOOL bClient, BOOL bLabel, BOOL bFind)
{
    // The members gather as MergeRootMembers gathers them: under a call
    // line's kind, in set order, the first of a name keeping its entry.
    CLogNode* pHolder = MakeGroupNode(nullptr, FALSE, FALSE);
    try {
        for (const CLogNode* r : set) {
            if (!IsSameGroup(r, pRoot, bClient, bLabel))
                continue;
            for (const CLogNode* c = r->m_pChildren; c; c = c->m_pNext)
                if (CompareNamesExact(NameOf(pMember), NameOf(c)) == 0)
                    NodeMergeChildren(pHolder, CopyCheckedPath(c, nView, bFind), TRUE);
        }
    } catch (...) {
        FreeNodeTree(pHolder);
        throw;
    }
    // The merged children are detached and their back link cleared, so freeing the holder returns
    // only the holder.
    ChildTreesToLists(pHolder);
    CLogNode* pResult = pHolder->m_pChildren;
    pHolder->m_pChildren = nullptr;
    if (pResult)
        pResult->m_pBack = nullptr;
    FreeNodeTree(pHolder);
    return pResult;
}

CLogNode* CopyCheckedByName(const CLogNode* p, int nView, BOOL bFind)
{
    DWORD kp = KindOf(p);
    // Checked elements of an array or items node are gathered under one wrapper.
    bool bIndexed = p->m_pEntry && (kp == LOGK_ARRAY || kp == LOGK_ITEMS);
    CListBuilder result, elements;
    for (const CLogNode* c = p->m_pChildren; c; c = c->m_pNext) {
        if (!IsChecked(c, nView)) {
            result.Add(CopyCheckedByName(c, nView, bFind));
            continue;
        }
        DWORD kc = KindOf(c);
        // With bFind, a checked node that is not a member is copied as a container, with the
        // contents that CopyCheckedContainer gives it.
        if (bFind && (!c->m_pEntry || kc != LOGK_MEMBER)) {
            if (c->m_pEntry && kc == LOGK_ITEMS) {
                // WrapInContainer leaves the list to the caller when it throws, so the copied
                // elements are freed here.
                CLogNode* items = NodeCopySiblings(c->m_pChildren);
                CLogNode* w;
                try {
                    w = WrapInContainer(c, items);
                } catch (...) {
                    FreeNodeTree(items);
                    throw;
                }
                result.Add(w);
            } else {
                result.Add(CopyCheckedContainer(c));
            }
            continue;
        }
        CLogNode* d = CopyNode(c);
        if (kc == LOGK_ITEMS) {
            // A checked items node is placed under a copy of its parent p.
            result.Add(CopyNodeOver(p, d));
        } else if (bIndexed) {
            elements.Add(d);
        } else {
            result.Add(d);
        }
    }
    // All indexed elements share one wrapper built from p, in their original order.
    if (elements.pHead) {
        CLogNode* list = elements.Take();
        CLogNode* w;
        try {
            w = WrapInContainer(p, list);
        } catch (...) {
            FreeNodeTree(list);
            throw;
        }
        result.Add(w);
    }
    return result.Take();
}

CLogNode* CopyCheckedContainer(const CLogNode* c)
{
    // Entry-less nodes, and kinds other than array, items and object, contribute nothing.
    if (!c->m_pEntry)
        return nullptr;
    DWORD k = c->m_pEntry->Kind();
    if (k == LOGK_ARRAY || k == LOGK_ITEMS) {
        CLogNode* d = CopyNode(c);
        try {
            AttachChildren(d, NodeCopySiblings(c->m_pChildren));
        } catch (...) {
            FreeNodeTree(d);
            throw;
        }
        return d;
    }
    if (k != LOGK_OBJECT)
        return nullptr;
    CListBuilder list;
    bool bHasItems = false;
    for (const CLogNode* d = c->m_pChildren; d; d = d->m_pNext) {
        // Nested items are copied recursively; every other child is copied alone, without its
        // subtree.
        if (KindOf(d) == LOGK_ITEMS && d->m_pEntry) {
            list.Add(CopyCheckedContainer(d));
            bHasItems = true;
        } else {
            list.Add(CopyNode(d));
        }
    }
    // An object without items yields only its children's copies. For example, two members give two
    // copies and no object node.
    if (!bHasItems)
        return list.Take();
    CLogNode* e = CopyNode(c);
    AttachChildren(e, list.Take());
    return e;
}

CLogNode* WrapInContainer(const CLogNode* c, CLogNode* pList)
{
    CLogNode* d = CopyNode(c);
    AttachChildren(d, pList);
    // An array copy stands alone. Any other copy is also wrapped in a copy of its list parent,
    // when it has one; an items node under object O gives O, then items, then the list.
    if (KindOf(c) == LOGK_ARRAY)
        return d;
    const CLogNode* pParent = ParentOf(c);
    if (!pParent)
        return d;
    CLogNode* pp;
    try {
        pp = CopyNode(pParent);
    } catch (...) {
        d->m_pChildren = nullptr;   // the list stays the caller's
        FreeNodeTree(d);
        throw;
    }
    AttachChildren(pp, d);
    return pp;
}

CLogNode* GroupRootsByClientAndLabel(CLogNode* pChain, BOOL bClient, BOOL bLabel)
{
    if (!pChain)
        return nullptr;
    // With neither flag set, the whole chain becomes one group.
    if (!bClient && !bLabel)
        return MakeGroupNode(pChain, FALSE, FALSE);
    CLogNode *pHead = nullptr, *pTail = nullptr;
    try {
        // Each TakeGroup removes one group's call lines from pChain.
        while (pChain)
            NodeListAppend(pHead, pTail, TakeGroup(pChain, bClient, bLabel));
    } catch (...) {
        // The groups made so far go back to the pools; their call lines
        // rejoin the chain ahead of the rest, which TakeGroup has kept whole,
        // so the caller's chain starts where it started.
        CLogNode* pLinesTail = nullptr;
        for (CLogNode* g = pHead; g;) {
            CLogNode* pNext = g->m_pNext;
            CLogNode* pList = g->m_pChildren;
            g->m_pChildren = nullptr;
            g->m_pNext = g->m_pBack = nullptr;
            if (pList) {
                pList->m_pBack = nullptr;
                CLogNode* pLast = pList;
                while (pLast->m_pNext)
                    pLast = pLast->m_pNext;
                // The freed groups' lines are chained one after another, in group order.
                if (pLinesTail) {
                    pLinesTail->m_pNext = pList;
                    pList->m_pBack = pLinesTail;
                }
                pLinesTail = pLast;
            }
            FreeNodeTree(g);
            g = pNext;
        }
        if (pLinesTail) {
            pLinesTail->m_pNext = pChain;
            if (pChain)
                pChain->m_pBack = pLinesTail;
        }
        throw;
    }
    return pHead;
}

CLogNode* TakeGroup(CLogNode*& pChain, BOOL bClient, BOOL bLabel)
{
    CLogNode* f = pChain;
    CLogNode* pRest = f->m_pNext;
    f->m_pNext = nullptr;
    f->m_pBack = nullptr;
    CLogNode *gHead = f, *gTail = f, *rHead = nullptr, *rTail = nullptr;
    for (CLogNode* n = pRest; n;) {
        CLogNode* pNext = n->m_pNext;
        n->m_pNext = nullptr;
        // A stable split: for lines a1 b1 a2 with clients a and b, the group is a1 a2 and the rest
        // is b1.
        CLogNode*& h = IsSameGroup(f, n, bClient, bLabel) ? gHead : rHead;
        CLogNode*& t = (&h == &gHead) ? gTail : rTail;
        n->m_pBack = t;
        if (t) t->m_pNext = n; else h = n;
        t = n;
        n = pNext;
    }
    // pChain is advanced before the group node is made; the catch puts the lines back together if
    // that fails.
    pChain = rHead;
    try {
        return MakeGroupNode(gHead, bClient, bLabel);
    } catch (...) {
        // Keep the taken call lines in the chain, so that nothing is lost.
        gTail->m_pNext = rHead;
        if (rHead) rHead->m_pBack = gTail;
        pChain = gHead;
        throw;
    }
}

BOOL IsSameGroup(const CLogNode* a, const CLogNode* b, BOOL bClient, BOOL bLabel)
{
    if (!a || !b)
        return FALSE;
    if (bClient && NodeClientId(a) != NodeClientId(b))
        return FALSE;
    if (bLabel) {
        LPCWSTR na = a->m_pEntry ? a->m_pEntry->m_name.m_str : L"";
        LPCWSTR nb = b->m_pEntry ? b->m_pEntry->m_name.m_str : L"";
        if (CompareNamesExact(na, nb) != 0)
            return FALSE;
    }
    return TRUE;
}

CLogNode* MakeGroupNode(CLogNode* pList, BOOL bClient, BOOL bLabel)
{
    CLogNode* g = AllocNode();
    // The group takes the client id and the name from its first line; a first line without an
    // entry leaves them at their defaults.
    if (pList && pList->m_pEntry) {
        try {
            if (bClient)
                g->m_pEntry->SetClientId(NodeClientId(pList));
            if (bLabel)
                g->m_pEntry->m_name = (LPCOLESTR)pList->m_pEntry->m_name.m_str;
        } catch (...) {
            FreeNodeTree(g);
            throw;
        }
    }
    // A zero key and the call kind make the group node sort and show like a call line.
    g->m_pEntry->m_key = 0;
    g->m_pEntry->SetKind(LOGK_CALL);
    AttachChildren(g, pList);
    return g;
}

CLogNode* MergeGroupMembers(CLogNode* pGroups)
{
    for (CLogNode* g = pGroups; g; g = g->m_pNext) {
        CLogNode* pList = g->m_pChildren;
        // The list is detached and its back link cleared before merging.
        g->m_pChildren = nullptr;
        if (pList)
            pList->m_pBack = nullptr;
        g->m_pChildren = MergeRootMembers(pList);
    }
    return pGroups;
}

CLogNode* MergeRootMembers(CLogNode* r1)
{
    if (!r1)
        return nullptr;
    CLogNode* pRest = r1->m_pNext;
    r1->m_pNext = nullptr;
    r1->m_pBack = nullptr;
    if (pRest)
        pRest->m_pBack = nullptr;
    CLogNode* pKids = r1->m_pChildren;
    r1->m_pChildren = nullptr;
    if (pKids)
        pKids->m_pBack = nullptr;
    // r1's own children are merged into it first, so r1 serves as the merge target for every later
    // root.
    NodeMergeChildren(r1, pKids, TRUE);
    for (CLogNode* r = pRest; r;) {
        CLogNode* pNext = r->m_pNext;
        r->m_pNext = r->m_pBack = nullptr;
        if (pNext)
            pNext->m_pBack = nullptr;
        CLogNode* k = r->m_pChildren;
        r->m_pChildren = nullptr;
        if (k)
            k->m_pBack = nullptr;
        NodeMergeChildren(r1, k, TRUE);
        // r's children were taken already, so only r itself goes back to the pools.
        FreeNodeTree(r);
        r = pNext;
    }
    CLogNode* pResult = r1->m_pChildren;
    r1->m_pChildren = nullptr;
    FreeNodeTree(r1);
    return pResult;
}

CLogNode* ChildTreesToLists(CLogNode* pChain)
{
    for (CLogNode* x = pChain; x; x = x->m_pNext) {
        if (x->m_pChildren) {
            CLogNode* t;
            // The tail that NodeTreeToList returns is not needed here.
            AttachChildren(x, NodeTreeToList(x->m_pChildren, t));
        }
    }
    return pChain;
}

CLogNode* ChildListsToTrees(CLogNode* pChain)
{
    for (CLogNode* x = pChain; x; x = x->m_pNext) {
        if (CLogNode* c = x->m_pChildren) {
            // The back link of the list head is cleared before the tree is built from the counted
            // list.
            c->m_pBack = nullptr;
            x->m_pChildren = NodeListToTree(c, NodeCountList(c));
        }
    }
    return pChain;
}

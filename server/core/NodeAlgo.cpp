/*
 * Converts log trees between two forms and searches, merges, copies and walks them. In list form,
 * siblings run along m_pNext and m_pBack, and the first child's back link points at its parent. In
 * search-tree form, each level uses m_pBack as the left subtree and m_pNext as the right, ordered
 * by exact or case-folded name, or by index vector under array and items kinds. NodeListToTree and
 * NodeTreeToList switch a whole tree between the forms; insertion, merge and extract selection use
 * the tree form, while the walks and row counts expect lists. Copies either give each node its own
 * entry or share the source's entries in bare nodes, and on an exception they hand their partial
 * result back before rethrowing.
 */
#include "server/core/NodeAlgo.h"
#include "server/core/Except.h"
#include <climits>
#include <new>

namespace {

// Gives an empty string for a null node, a bare node, or an entry without name text, so every
// comparison below gets a valid string.
inline LPCWSTR NameOf(const CLogNode* p)
{
    return (p && p->m_pEntry && p->m_pEntry->m_name.m_str) ? p->m_pEntry->m_name.m_str : L"";
}

// Array and items kinds order their children by index vector instead of by name; a null or bare
// node never does.
inline bool IsIndexedParent(const CLogNode* p)
{
    if (!p || !p->m_pEntry)
        return false;
    DWORD k = p->m_pEntry->Kind();
    return k == LOGK_ARRAY || k == LOGK_ITEMS;
}

// These characters end an index segment, and the letters of "Item" count too, so a name such as
// "Item[2]" leaves only the segment 2.
inline bool IsSeparator(WCHAR c)
{
    switch (c) {
    case L' ': case L'[': case L']': case L',': case L'I': case L't': case L'e': case L'm':
        return true;
    }
    return false;
}

// Reads one segment [p, end) like a signed decimal integer: leading white space
// and a sign allowed, stops at the first non-digit, clamps like wcstol.
DWORD SegmentValue(const WCHAR* p, const WCHAR* end)
{
    // Space itself is a separator and never reaches here, so only the other white-space characters
    // are skipped.
    while (p < end && (*p == L'\t' || *p == L'\n' || *p == L'\v' || *p == L'\f' || *p == L'\r'))
        ++p;
    bool neg = false;
    if (p < end && (*p == L'+' || *p == L'-')) {
        neg = *p == L'-';
        ++p;
    }
    long long v = 0;
    while (p < end && *p >= L'0' && *p <= L'9') {
        v = v * 10 + (*p - L'0');
        // Capping at INT_MAX + 1 stops the value growing but still lets "-2147483648" become
        // exactly INT_MIN; "99999999999" stays capped and clamps to INT_MAX below.
        if (v > (long long)INT_MAX + 1)
            v = (long long)INT_MAX + 1;
        ++p;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    // The cast goes through LONG, so negatives wrap: "-1" gives 0xFFFFFFFF, which orders after
    // every non-negative value in the unsigned comparisons.
    return (DWORD)(LONG)v;
}

// Walks the segments of an index name.
struct CSegmentReader {
    const WCHAR* p;
    // A null name reads as an empty string with no segments.
    explicit CSegmentReader(LPCWSTR s) : p(s ? s : L"") {}
    bool Next(DWORD& v)
    {
        // Runs of separators are skipped, so "[1,,2]" yields 1 and 2 with no empty segment between
        // them.
        while (*p && IsSeparator(*p))
            ++p;
        if (!*p)
            return false;
        const WCHAR* start = p;
        // A segment is everything up to the next separator, digits or not, so "x" still counts as
        // one segment, valued 0.
        while (*p && !IsSeparator(*p))
            ++p;
        v = SegmentValue(start, p);
        return true;
    }
};

int CountSegments(LPCWSTR s)
{
    CSegmentReader r(s);
    DWORD v;
    int n = 0;
    while (r.Next(v))
        ++n;
    return n;
}

// Index order of two names without building the vectors.
int CompareIndexNames(LPCWSTR pszKey, LPCWSTR pszNode)
{
    // Fewer segments order first whatever the values, as in CompareIndexVectors, so "[9]" is less
    // than "[0, 0]".
    int nk = CountSegments(pszKey), nn = CountSegments(pszNode);
    if (nk != nn)
        return nk < nn ? -1 : 1;
    CSegmentReader a(pszKey), b(pszNode);
    DWORD va, vb;
    // With equal counts both readers run out together, so the short-circuit never leaves one
    // behind.
    while (a.Next(va) && b.Next(vb)) {
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

enum EOrder { ORDER_EXACT, ORDER_NOCASE, ORDER_INDEX };

// The parent's kind overrides bExact, so an indexed parent always gets index order.
inline EOrder OrderFor(const CLogNode* pParent, BOOL bExact)
{
    if (IsIndexedParent(pParent))
        return ORDER_INDEX;
    return bExact ? ORDER_EXACT : ORDER_NOCASE;
}

inline int CompareBy(EOrder order, const CLogNode* pKey, const CLogNode* pNode)
{
    switch (order) {
    case ORDER_INDEX:  return CompareIndexNames(NameOf(pKey), NameOf(pNode));
    case ORDER_NOCASE: return CompareNamesNoCase(NameOf(pKey), NameOf(pNode));
    default:           return CompareNamesExact(NameOf(pKey), NameOf(pNode));
    }
}

// Finds in the child tree of pParent; with bInsert links pKey as a leaf.
CLogNode* SearchChildTree(CLogNode* pParent, CLogNode* pKey, EOrder order, bool bInsert)
{
    // Because each level is a binary search tree with back as left and next as right, pKey must
    // arrive with both links null to become a leaf.
    CLogNode* p = pParent->m_pChildren;
    if (!p) {
        if (bInsert)
            pParent->m_pChildren = pKey;
        // An empty level takes pKey as its root, and a pure lookup finds nothing.
        return bInsert ? pKey : nullptr;
    }
    for (;;) {
        int c = CompareBy(order, pKey, p);
        if (c == 0)
            return p;
        // A reference to the link itself lets the insertion write straight into the parent node's
        // slot.
        CLogNode*& link = c > 0 ? p->m_pNext : p->m_pBack;
        if (!link) {
            if (!bInsert)
                return nullptr;
            link = pKey;
            return pKey;
        }
        p = link;
    }
}

// In list form the first child's back link names its parent, which is what lets FindEntryRoot
// climb from a first child.
inline void AttachChildren(CLogNode* pParent, CLogNode* pList)
{
    pParent->m_pChildren = pList;
    if (pList)
        pList->m_pBack = pParent;
}

// Appends one node (with null next) to a list.
inline void AppendOne(CLogNode*& pHead, CLogNode*& pTail, CLogNode* p)
{
    // Next is cleared, so the appended node always ends the list, whatever chain it came from.
    p->m_pNext = nullptr;
    p->m_pBack = pTail;
    if (pTail) pTail->m_pNext = p; else pHead = p;
    pTail = p;
}

// Post-order flattening of a chain; returns the head, stores the tail. Runs
// without recursion whatever the depth: the nodes whose children are being
// flattened are stacked through their back links, which the output rewrites.
CLogNode* FlattenChain(CLogNode* pNode, CLogNode*& pTail)
{
    CLogNode* pHead = nullptr;
    CLogNode* pStack = nullptr;
    pTail = nullptr;
    CLogNode* x = pNode;
    for (;;) {
        // For example, A with children B and C, followed by D, comes out as B, C, A, D.
        while (x) {
            if (x->m_pChildren) {
                CLogNode* pChild = x->m_pChildren;
                // The children link is cleared as it is followed, so the output nodes have none
                // and no parent is descended twice.
                x->m_pChildren = nullptr;
                // The back link serves as the stack link until AppendOne overwrites it with the
                // previous output node.
                x->m_pBack = pStack;
                pStack = x;
                x = pChild;
                continue;
            }
            CLogNode* pNext = x->m_pNext;
            AppendOne(pHead, pTail, x);
            x = pNext;
        }
        if (!pStack)
            break;
        CLogNode* pParent = pStack;
        pStack = pParent->m_pBack;
        // A parent is emitted only after its whole child chain, and then the walk resumes with its
        // next sibling.
        x = pParent->m_pNext;
        AppendOne(pHead, pTail, pParent);
    }
    return pHead;
}

// Copies one node: own entry (AllocNode + NodeCopyEntry) or a bare node.
CLogNode* CopyOne(const CLogNode* pSrc)
{
    // A node without an entry gets a bare node, with nothing to copy.
    if (pSrc->m_pEntry == nullptr)
        return TakeNodeFromBlock();
    CLogNode* pCopy = AllocNode();
    try {
        return pCopy->NodeCopyEntry(pSrc);
    } catch (...) {
        FreeNodeTree(pCopy);   // not yet linked anywhere
        throw;
    }
}

CLogNode* CopyChain(const CLogNode* pChain, bool bDeep)
{
    CLogNode *pHead = nullptr, *pTail = nullptr;
    try {
        for (const CLogNode* s = pChain; s; s = s->m_pNext) {
            CLogNode* d = CopyOne(s);
            AppendOne(pHead, pTail, d);
            // Children are copied depth-first and attached before the next sibling. A throw inside
            // the nested call frees that partial chain there first, and then the partial outer
            // chain is freed here.
            if (bDeep && s->m_pChildren)
                AttachChildren(d, CopyChain(s->m_pChildren, true));
        }
    } catch (...) {
        FreeNodeTree(pHead);
        throw;
    }
    return pHead;
}

CLogNode* ShareOne(const CLogNode* pSrc)
{
    // The node shares the source's entry pointer. Shared chains go back below with PushFreeChain,
    // not FreeNodeTree.
    CLogNode* d = TakeNodeFromBlock();
    d->m_pEntry = pSrc->m_pEntry;
    return d;
}

inline bool IsExpanded(const CLogNode* p, int nView)
{
    // A bare node never counts as expanded, so its children are never shown.
    return p->m_pEntry && p->NodeIsExpanded(nView);
}

// Row walk of NodeRowsBetween; returns true when pTo was met.
bool RowsWalk(CLogNode* pChain, CLogNode*& pFrom, CLogNode*& pTo, int nView, int& nCount)
{
    for (CLogNode* x = pChain; x; x = x->m_pNext) {
        bool bCount;
        // Counting starts at pFrom, or at the first row when pFrom is null. Clearing pFrom on the
        // way lets nested calls see that it was passed.
        if (pFrom && x == pFrom) {
            pFrom = nullptr;
            bCount = true;
        } else {
            bCount = pFrom == nullptr;
        }
        if (bCount) {
            ++nCount;
            if (pTo && x == pTo) {
                pTo = nullptr;
                return true;
            }
        }
        // For example, with A expanded over A1 and A2, then B, counting from A1 to B gives A1, A2,
        // B, so 3. Collapsed children are skipped even if pFrom or pTo lies among them.
        if (x->m_pChildren && IsExpanded(x, nView)) {
            if (RowsWalk(x->m_pChildren, pFrom, pTo, nView, nCount))
                return true;
        }
    }
    return false;
}

} // namespace

// ---- orderings ----------------------------------------------------------------

int CompareNamesExact(LPCWSTR a, LPCWSTR b)
{
    // Null reads as empty. The terminating zero is compared too, so a proper prefix orders first:
    // "ab" comes before "abc".
    if (!a) a = L"";
    if (!b) b = L"";
    for (;; ++a, ++b) {
        unsigned ca = (unsigned short)*a, cb = (unsigned short)*b;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

int CompareNamesNoCase(LPCWSTR a, LPCWSTR b)
{
    if (!a) a = L"";
    if (!b) b = L"";
    for (;; ++a, ++b) {
        unsigned ca = (unsigned short)*a, cb = (unsigned short)*b;
        // Only ASCII A-Z is folded, so '_' (which lies between 'Z' and 'a') orders before "A" here
        // but after it in exact order.
        if (ca >= L'A' && ca <= L'Z') ca += L'a' - L'A';
        if (cb >= L'A' && cb <= L'Z') cb += L'a' - L'A';
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

void ParseIndexVector(LPCWSTR pszName, std::vector<DWORD>& vec)
{
    // The vector is emptied first, so a name without segments leaves it empty.
    vec.clear();
    try {
        CSegmentReader r(pszName);
        DWORD v;
        while (r.Next(v))
            vec.push_back(v);
    } catch (const std::bad_alloc&) {
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    }
}

void ParseIndexVector(const CLogNode* pNode, std::vector<DWORD>& vec)
{
    ParseIndexVector(NameOf(pNode), vec);
}

int CompareIndexVectors(const std::vector<DWORD>& key, const std::vector<DWORD>& node)
{
    // This is the same order as CompareIndexNames: length first, then unsigned values.
    if (key.size() != node.size())
        return key.size() < node.size() ? -1 : 1;
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] != node[i])
            return key[i] < node[i] ? -1 : 1;
    return 0;
}

int NodeClientId(const CLogNode* pNode)
{
    // A null or bare node counts as client 0.
    return (pNode && pNode->m_pEntry) ? pNode->m_pEntry->ClientId() : 0;
}

// ---- tree forms ---------------------------------------------------------------

int NodeCountList(const CLogNode* pHead)
{
    int n = 0;
    for (; pHead; pHead = pHead->m_pNext)
        ++n;
    return n;
}

CLogNode* NodeListToTree(CLogNode* pHead, int n)
{
    if (n <= 0 || !pHead)
        return nullptr;
    CLogNode* pRoot;
    if (n == 1) {
        pRoot = pHead;
        pRoot->m_pNext = pRoot->m_pBack = nullptr;
    } else {
        // The middle node becomes the root. For n = 5, m = 2, so the third node roots a left tree
        // of the first two and a right tree of the last two.
        int m = n / 2;
        pRoot = pHead;
        for (int i = 0; i < m; ++i)
            pRoot = pRoot->m_pNext;
        // The right part is read before the root's next link is overwritten by the right subtree.
        CLogNode* pRight = pRoot->m_pNext;
        pRoot->m_pBack = NodeListToTree(pHead, m);
        pRoot->m_pNext = NodeListToTree(pRight, n - m - 1);
    }
    if (CLogNode* c = pRoot->m_pChildren) {
        // The parent pointer held by the first child is cleared so it never survives as a left
        // link.
        c->m_pBack = nullptr;
        // Children are counted along next links, so the child level must still be a list, already
        // in order.
        pRoot->m_pChildren = NodeListToTree(c, NodeCountList(c));
    }
    return pRoot;
}

void FreeExtractRequest(CLogNode* pChain)
{
    // The groups hold their members as child search trees, which go back as lists.
    for (CLogNode* pGroup = pChain; pGroup; pGroup = pGroup->m_pNext) {
        CLogNode* pTree = pGroup->m_pChildren;
        if (pTree == nullptr)
            continue;
        pGroup->m_pChildren = nullptr;
        CLogNode* pTail = nullptr;
        // The child tree goes back to list form before it is freed; its tail is not needed.
        FreeNodeTree(NodeTreeToList(pTree, pTail));
    }
    FreeNodeTree(pChain);
}

CLogNode* NodeTreeToList(CLogNode* pRoot, CLogNode*& pTail)
{
    pTail = nullptr;
    if (!pRoot)
        return nullptr;
    // Right rotations turn the level into an in-order vine through next links
    // without recursion, so unbalanced trees built by insertion are safe too.
    CLogNode pseudo;
    // A stack-local pseudo node heads the vine, so a rotation at the root has a predecessor link
    // to update.
    pseudo.m_pNext = pRoot;
    CLogNode* pVineTail = &pseudo;
    CLogNode* pRest = pRoot;
    while (pRest) {
        // With no left subtree the node is in its final place, and the vine advances right.
        if (!pRest->m_pBack) {
            pVineTail = pRest;
            pRest = pRest->m_pNext;
        } else {
            // This is a right rotation: the left child t moves up, takes pRest as its right child,
            // and hands its old right subtree over as pRest's left.
            CLogNode* t = pRest->m_pBack;
            pRest->m_pBack = t->m_pNext;
            t->m_pNext = pRest;
            pRest = t;
            pVineTail->m_pNext = t;
        }
    }
    CLogNode* pHead = pseudo.m_pNext;
    CLogNode* pPrev = nullptr;
    // The second pass restores back links as previous-sibling links and converts each node's child
    // tree, recursing once per tree level.
    for (CLogNode* x = pHead; x; x = x->m_pNext) {
        x->m_pBack = pPrev;
        pPrev = x;
        if (x->m_pChildren) {
            CLogNode* t;
            CLogNode* c = NodeTreeToList(x->m_pChildren, t);
            AttachChildren(x, c);
        }
    }
    pTail = pPrev;
    return pHead;
}

// ---- search and insertion -----------------------------------------------------

CLogNode* NodeFindChild(CLogNode* pParent, const CLogNode* pKey)
{
    if (!pParent || !pKey)
        return nullptr;
    // The const_cast only suits the shared helper; with bInsert false the key is never linked or
    // written.
    return SearchChildTree(pParent, const_cast<CLogNode*>(pKey), OrderFor(pParent, TRUE), false);
}

CLogNode* NodeFindOrInsertChild(CLogNode* pParent, CLogNode* pKey, BOOL bExact)
{
    return SearchChildTree(pParent, pKey, OrderFor(pParent, bExact), true);
}

void NodeMergeChildren(CLogNode* pParent, CLogNode* pChain, BOOL bExact)
{
    for (CLogNode* x = pChain; x;) {
        CLogNode* pNext = x->m_pNext;
        if (pNext)
            pNext->m_pBack = nullptr;
        // x leaves the chain with both links null, as insertion into the search tree requires.
        x->m_pNext = x->m_pBack = nullptr;
        CLogNode* pKids = x->m_pChildren;
        if (pKids) {
            // The child list is detached first, so a duplicate x can be freed without its
            // children, and the first child drops its back link to x.
            pKids->m_pBack = nullptr;
            x->m_pChildren = nullptr;
        }
        CLogNode* y = NodeFindOrInsertChild(pParent, x, bExact);
        // When an equal child already exists, x is dropped and its children merge into that
        // survivor, so duplicates collapse at every level.
        if (y != x)
            FreeNodeTree(x);
        if (pKids)
            NodeMergeChildren(y, pKids, bExact);
        x = pNext;
    }
}

CLogNode* NodeFindOrInsertClient(CLogNode* pParent, int nClientId)
{
    // The level is a search tree by client id, walked through a pointer to the link so the new
    // node drops straight into the empty slot.
    CLogNode** link = &pParent->m_pChildren;
    while (CLogNode* p = *link) {
        int c = nClientId - NodeClientId(p);
        if (c == 0)
            return p;
        link = c > 0 ? &p->m_pNext : &p->m_pBack;
    }
    CLogNode* pNew = AllocNode();
    // The new node's entry is written at once, so this path relies on AllocNode attaching one.
    pNew->m_pEntry->SetClientId(nClientId);
    *link = pNew;
    return pNew;
}

CLogNode* NodeFindSiblingByName(CLogNode* pChain, const CLogNode* pKey)
{
    LPCWSTR pszKey = NameOf(pKey);
    // Bare nodes are passed over, even when the key's name is empty.
    for (CLogNode* p = pChain; p; p = p->m_pNext)
        if (p->m_pEntry && CompareNamesExact(pszKey, NameOf(p)) == 0)
            return p;
    return nullptr;
}

// ---- walks and tests ----------------------------------------------------------

CLogNode* NodeLastDescendant(CLogNode* pNode)
{
    if (!pNode)
        return nullptr;
    for (;;) {
        // Expansion is not consulted: the walk always takes the last sibling and descends into its
        // children until it reaches a childless one.
        while (pNode->m_pNext)
            pNode = pNode->m_pNext;
        if (!pNode->m_pChildren)
            return pNode;
        pNode = pNode->m_pChildren;
    }
}

CLogNode* NodeFlattenSubtree(CLogNode* pNode, CLogNode*& pHead, CLogNode*& pTail)
{
    if (!pNode)
        return nullptr;
    CLogNode* t;
    // Flattening starts at pNode and also takes all of its following siblings with their
    // descendants.
    CLogNode* h = FlattenChain(pNode, t);
    h->m_pBack = nullptr;
    pHead = h;
    pTail = t;
    return h;
}

BOOL NodeIsBefore(const CLogNode* pA, const CLogNode* pFrom, const CLogNode* pStop)
{
    if (!pA || !pFrom)
        return FALSE;
    // pA is tested before pStop, so pA equal to pStop gives TRUE; if pStop is never met, the walk
    // runs to the end.
    for (const CLogNode* x = pFrom; x; x = x->m_pNext) {
        if (x == pA)
            return TRUE;
        if (x == pStop)
            return FALSE;
    }
    return FALSE;
}

CLogNode* NodeFirstOf(CLogNode* pStart, CLogNode* pA, CLogNode* pB)
{
    // This is a pre-order walk over every child chain, expanded or not; it returns null when
    // neither node is reached.
    for (CLogNode* x = pStart; x; x = x->m_pNext) {
        if (x == pA)
            return pA;
        if (x == pB)
            return pB;
        if (x->m_pChildren)
            if (CLogNode* r = NodeFirstOf(x->m_pChildren, pA, pB))
                return r;
    }
    return nullptr;
}

CLogNode* NodeListAppend(CLogNode*& pHead, CLogNode*& pTail, CLogNode* pChain)
{
    if (!pChain)
        return pTail;
    if (!pHead) {
        pHead = pChain;
    } else {
        // A null tail with a non-null head is recovered by walking the list.
        if (!pTail)
            for (pTail = pHead; pTail->m_pNext; pTail = pTail->m_pNext) {}
        pTail->m_pNext = pChain;
        pChain->m_pBack = pTail;
    }
    // The new tail is found by walking pChain, which may hold more than one node.
    CLogNode* t = pChain;
    while (t->m_pNext)
        t = t->m_pNext;
    pTail = t;
    return t;
}

CLogNode* FindEntryRoot(CLogNode* pNode)
{
    // In list form, back links lead to the previous sibling, or from a first child to its parent,
    // so the walk climbs toward the start of the trace.
    for (CLogNode* p = pNode; p; p = p->m_pBack)
        if (p->m_pEntry && p->m_pEntry->Kind() == LOGK_CALL)
            return p;
    return nullptr;
}

// ---- copies -------------------------------------------------------------------

CLogNode* NodeCopyTree(const CLogNode* pChain)
{
    return CopyChain(pChain, true);
}

CLogNode* NodeCopySiblings(const CLogNode* pChain)
{
    return CopyChain(pChain, false);
}

CLogNode* NodeShareTree(const CLogNode* pChain)
{
    CLogNode *pHead = nullptr, *pTail = nullptr;
    try {
        for (const CLogNode* s = pChain; s; s = s->m_pNext) {
            CLogNode* d = ShareOne(s);
            AppendOne(pHead, pTail, d);
            // The recursion goes one call per tree level; a throw in the nested call returns its
            // own partial chain before this one returns the outer part.
            if (s->m_pChildren)
                AttachChildren(d, NodeShareTree(s->m_pChildren));
        }
    } catch (...) {
        // Shared nodes go back with PushFreeChain, while CopyChain's own copies use FreeNodeTree.
        PushFreeChain(pHead);
        throw;
    }
    return pHead;
}

void NodeUncheckTree(CLogNode* pChain, int nView)
{
    NodeSetCheckTree(pChain, nView, FALSE);
}

void NodeSetCheckTree(CLogNode* pChain, int nView, BOOL bChecked)
{
    for (CLogNode* x = pChain; x; x = x->m_pNext) {
        // Bare nodes carry no check state and are only descended through.
        if (x->m_pEntry)
            x->NodeSetChecked(nView, bChecked);
        if (x->m_pChildren)
            NodeSetCheckTree(x->m_pChildren, nView, bChecked);
    }
}

// ---- extract merge ------------------------------------------------------------

CLogNode* FindExtractGroup(CLogNode* pCall, CLogNode* pGroups, BOOL bClient, BOOL bLabel)
{
    // Each enabled test must pass; with bClient and bLabel both FALSE, the first group is taken.
    for (CLogNode* g = pGroups; g; g = g->m_pNext) {
        if (bClient && NodeClientId(g) != NodeClientId(pCall))
            continue;
        if (bLabel && CompareNamesExact(NameOf(g), NameOf(pCall)) != 0)
            continue;
        return g;
    }
    return nullptr;
}

CLogNode* NodeShareSelected(CLogNode* pMembers, CLogNode* pGroup, BOOL bPath)
{
    CLogNode *pHead = nullptr, *pTail = nullptr;
    try {
        for (CLogNode* x = pMembers; x; x = x->m_pNext) {
            // x is looked up in the group's member tree by exact name, or by index order under an
            // indexed group node.
            CLogNode* s = NodeFindChild(pGroup, x);
            CLogNode* pSub;
            if (s) {
                // A member that has its own member tree narrows the selection to x's matching
                // descendants, and if nothing matches, x is dropped.
                if (s->m_pChildren) {
                    pSub = NodeShareSelected(x->m_pChildren, s, bPath);
                    if (!pSub)
                        continue;
                } else {
                    // A leaf member selects x with its whole subtree, and x is kept even without
                    // children.
                    pSub = NodeShareTree(x->m_pChildren);
                }
            } else if (bPath) {
                continue;
            } else {
                pSub = NodeShareSelected(x->m_pChildren, pGroup, bPath);
                if (!pSub)
                    continue;
            }
            CLogNode* d;
            try {
                // If sharing x fails, the sub-chain is handed back here, since it is not yet
                // attached to anything that the outer catch frees.
                d = ShareOne(x);
            } catch (...) {
                PushFreeChain(pSub);
                throw;
            }
            AttachChildren(d, pSub);
            AppendOne(pHead, pTail, d);
        }
    } catch (...) {
        PushFreeChain(pHead);
        throw;
    }
    return pHead;
}

CLogNode* BuildExtractResult(CLogNode* pMaster, CLogNode* pGroups,
                             BOOL bClient, BOOL bLabel, BOOL bObject, BOOL bPath)
{
    CLogNode *pHead = nullptr, *pTail = nullptr;
    try {
        for (CLogNode* m = pMaster; m; m = m->m_pNext) {
            // Master nodes that no group claims are left out.
            CLogNode* g = FindExtractGroup(m, pGroups, bClient, bLabel);
            if (!g)
                continue;
            // With bObject the group's member tree filters the children; otherwise all of them are
            // shared.
            CLogNode* pMembers = bObject ? NodeShareSelected(m->m_pChildren, g, bPath)
                                         : NodeShareTree(m->m_pChildren);
            // A matched call with no children, or with none selected, is left out too.
            if (!pMembers)
                continue;
            CLogNode* d;
            try {
                d = ShareOne(m);
            } catch (...) {
                PushFreeChain(pMembers);
                throw;
            }
            AttachChildren(d, pMembers);
            AppendOne(pHead, pTail, d);
        }
    } catch (...) {
        PushFreeChain(pHead);
        throw;
    }
    return pHead;
}

// ---- row counts ---------------------------------------------------------------

int NodeCountExpandedRows(const CLogNode* pNode, int nView)
{
    if (!pNode)
        return 0;
    int n = 0;
    // Each child is one row, and an expanded child adds its own rows, so children A (expanded,
    // with two children) and B give 4.
    for (const CLogNode* c = pNode->m_pChildren; c; c = c->m_pNext) {
        ++n;
        if (c->m_pChildren && IsExpanded(c, nView))
            n += NodeCountExpandedRows(c, nView);
    }
    return n;
}

int NodeRowsBetween(CLogNode* pChain, CLogNode*& pFrom, CLogNode*& pTo, int nView)
{
    int nCount = 0;
    // A pFrom or pTo still non-null afterwards was not reached among the counted rows.
    RowsWalk(pChain, pFrom, pTo, nView, nCount);
    return nCount;
}

void ClearFoundNodes(CFoundNodeMap& map)
{
    map.clear();
}

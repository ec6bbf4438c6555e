// Search conditions, the member tests, the found-node map operations and the
// condition set with its copy onto a condition skeleton.
#include "search/SearchCondition.h"
#include "server/core/Except.h"
#include <algorithm>
#include <cwchar>
#include <iterator>
#include <new>

namespace {

// Only the ASCII capitals A-Z are folded to lower case ('Q' becomes 'q'); every other code unit,
// accented letters included, must match exactly.
WCHAR Fold(WCHAR c) { return (c >= L'A' && c <= L'Z') ? (WCHAR)(c + (L'a' - L'A')) : c; }

// n code units of a and b, <0, 0, >0; bCase clear folds A-Z.
int CompareUnits(const WCHAR* a, const WCHAR* b, size_t n, BOOL bCase)
{
    // Both texts must hold at least n units. The first differing unit decides the order by its
    // numeric value after any folding.
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = a[i], y = b[i];
        if (!bCase) { x = Fold(x); y = Fold(y); }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The common prefix is compared first, and only then does length decide. "ab" against "abc" has an
// equal prefix of 2, so the shorter one ranks first and the result is -1.
int CompareTexts(const WCHAR* a, size_t na, const WCHAR* b, size_t nb, BOOL bCase)
{
    const int c = CompareUnits(a, b, na < nb ? na : nb, bCase);
    if (c)
        return c;
    return na == nb ? 0 : na < nb ? -1 : 1;
}

// r is a set of result bits from a comparison. "<=" and ">=" accept either of two bits, "!=" is
// tested by its own bit, and an unknown operator never holds.
bool Holds(DWORD r, int nOperator)
{
    switch (nOperator) {
    case SOP_EQUAL:         return (r & SVC_EQUAL) != 0;
    case SOP_NOT_EQUAL:     return (r & SVC_NOT_EQUAL) != 0;
    case SOP_LESS:          return (r & SVC_LESS_BIT) != 0;
    case SOP_GREATER:       return (r & SVC_GREATER_BIT) != 0;
    case SOP_LESS_EQUAL:    return (r & (SVC_EQUAL | SVC_LESS_BIT)) != 0;
    case SOP_GREATER_EQUAL: return (r & (SVC_EQUAL | SVC_GREATER_BIT)) != 0;
    default:                return false;
    }
}

// A missing member or entry gives an empty text, so callers can take wcslen of the result without
// testing pMember first.
LPCOLESTR ValueText(const CLogNode* pMember)
{
    return (pMember && pMember->m_pEntry) ? pMember->m_pEntry->m_value.m_str : L"";
}

bool IsNumericKind(int k) { return k == SVK_INTEGER || k == SVK_POINT || k == SVK_EXPONENT; }

// Dispatches on the kind the search text was parsed into. An empty value returns bAnd: true in an
// AND condition and false in an OR condition, which is the neutral value for Match's short cut.
bool Evaluate(CSearchValue& value, const CLogNode* pMember, int nOperator, BOOL bCase, bool bAnd)
{
    const int k = value.Kind();
    if (k == SVK_NULL)
        return bAnd;   // an empty comparison leaves the outcome to the other one
    if (k == SVK_STRING)
        return TestStringValue(value, pMember, nOperator, bCase);
    if (IsNumericKind(k))
        return TestNumericValue(value, pMember, nOperator);
    return TestTypedValue(value, pMember, nOperator);
}

// The next link is read before the condition is deleted, since it cannot be read afterwards.
void DeleteChain(CSearchCondition* c)
{
    while (c) {
        CSearchCondition* n = c->m_pSameNode;
        delete c;
        c = n;
    }
}

// Visits every condition of the map, those sharing a node included.
template <class F> void ForEachCondition(const CConditionMap& map, F f)
{
    for (const auto& e : map)
        for (CSearchCondition* c = e.second; c; c = c->m_pSameNode)
            f(c);
}

// A null result and a bad_alloc thrown during construction both end as CExcept(ZV_ERR_MEMORY), so
// callers handle one kind of failure.
CSearchCondition* NewCondition()
{
    try {
        CSearchCondition* c = new (std::nothrow) CSearchCondition;
        if (!c)
            throw CExcept(ZV_ERR_MEMORY);
        return c;
    } catch (const std::bad_alloc&) {
        throw CExcept(ZV_ERR_MEMORY);
    }
}

// A copy of the node (own entry) linked under pParent.
CLogNode* InsertCopy(CLogNode* pParent, const CLogNode* pNode)
{
    // The new node is not linked anywhere yet, so a failed entry copy frees it here before the
    // exception goes on.
    CLogNode* c = AllocNode();
    try {
        c->NodeCopyEntry(pNode);
    } catch (...) {
        FreeNodeTree(c);
        throw;
    }
    return NodeFindOrInsertChild(pParent, c, TRUE);
}

} // namespace

// ---- CSearchCondition -------------------------------------------------------------

CSearchCondition::CSearchCondition() : m_reserved{ 0, 0 }, m_flags(0), m_pSameNode(nullptr) {}

CSearchCondition::~CSearchCondition() {}

// The first comparison needs an operator and a text. The second text must be present exactly when
// a second operator is set: operator SOP_NONE with text "5" is invalid, and so is an operator with
// no text.
bool CSearchCondition::IsValid() const
{
    if (Operator1() == SOP_NONE || m_text1.IsEmpty())
        return false;
    if (Operator2() != SOP_NONE)
        return !m_text2.IsEmpty();
    return m_text2.IsEmpty();
}

// The operator keeps its low 4 bits at SCF_OP1_SHIFT, and the case bit is replaced. Other flags,
// such as enabled or AND, are kept.
void CSearchCondition::SetComparison1(LPCOLESTR pszText, int nOperator, BOOL bCase)
{
    m_text1 = pszText;
    m_flags = (m_flags & ~(SCF_OP1_MASK | SCF_CASE1)) | (((DWORD)nOperator & 15) << SCF_OP1_SHIFT) |
              (bCase ? SCF_CASE1 : 0);
}

void CSearchCondition::SetComparison2(LPCOLESTR pszText, int nOperator, BOOL bCase)
{
    m_text2 = pszText;
    m_flags = (m_flags & ~(SCF_OP2_MASK | SCF_CASE2)) | (((DWORD)nOperator & 15) << SCF_OP2_SHIFT) |
              (bCase ? SCF_CASE2 : 0);
}

// The second comparison is evaluated only when the first cannot decide. With AND, a false first
// result returns false at once; with OR, a true one returns true at once.
bool CSearchCondition::Match(const CLogNode* pMember)
{
    const bool bAnd = (m_flags & SCF_AND) != 0;
    const bool r1 = Evaluate(m_value1, pMember, Operator1(), (m_flags & SCF_CASE1) != 0, bAnd);
    if (bAnd ? !r1 : r1)
        return r1;
    return Evaluate(m_value2, pMember, Operator2(), (m_flags & SCF_CASE2) != 0, bAnd);
}

// ---- member tests ---------------------------------------------------------------

int GetTypeCategory(const CLogNode* pMember)
{
    // The category comes from the first letter of the entry's type name, sometimes refined by the
    // second. Only names of at least 9 units with 'B' at index 8 are boolean among those starting
    // with 'V'.
    if (!pMember || !pMember->m_pEntry)
        return STC_OTHER;
    const WCHAR* t = pMember->m_pEntry->m_type.m_str;
    switch (t[0]) {
    case L'B': return t[1] == L'S' ? STC_OTHER : STC_INTEGER;
    case L'C': return t[1] == L'H' ? STC_INTEGER : STC_FLOATING;
    case L'D': return t[1] == L'A' ? STC_DATE : t[1] == L'E' ? STC_DECIMAL : STC_FLOATING;
    case L'F': return STC_FLOATING;
    case L'I': return t[1] == L'N' ? STC_INTEGER : STC_OTHER;
    case L'L':
    case L'U': return STC_INTEGER;
    case L'S': return t[1] == L'H' ? STC_INTEGER : STC_OTHER;
    case L'V': return wcslen(t) >= 9 && t[8] == L'B' ? STC_BOOLEAN : STC_OTHER;
    default:   return STC_OTHER;
    }
}

bool TestStringValue(CSearchValue& value, const CLogNode* pMember, int nOperator, BOOL bCase)
{
    // s is the search text, t the member's value text.
    const WCHAR* s = value.m_text.m_str;
    const size_t n = wcslen(s);
    LPCOLESTR t = ValueText(pMember);
    const size_t nt = wcslen(t);
    switch (nOperator) {
    case SOP_BEGINS:
        // BEGINS and ENDS need the member text to be at least as long as the search text. For
        // "abc" ending with "bc", the comparison starts at t + 3 - 2.
        return nt >= n && CompareUnits(t, s, n, bCase) == 0;
    case SOP_ENDS:
        return nt >= n && CompareUnits(t + nt - n, s, n, bCase) == 0;
    case SOP_CONTAINS:
        // This needs the entry itself, because ValueText hides a missing one behind an empty text.
        return pMember && pMember->m_pEntry && pMember->m_pEntry->m_value.Contains(s, (int)n, bCase);
    case SOP_EQUAL:
    case SOP_NOT_EQUAL:
    case SOP_LESS:
    case SOP_GREATER:
    case SOP_LESS_EQUAL:
    case SOP_GREATER_EQUAL: {
        // The three-way result becomes one result bit, which Holds checks against the operator.
        const int c = CompareTexts(t, nt, s, n, bCase);
        return Holds(c == 0 ? SVC_EQUAL : c < 0 ? SVC_LESS : SVC_GREATER, nOperator);
    }
    default:
        return false;
    }
}

bool TestNumericValue(CSearchValue& value, const CLogNode* pMember, int nOperator)
{
    // An integer member's text is parsed only up to its first comma, with that length passed.
    // Floating and decimal texts are parsed whole, and any other category can only satisfy "!=".
    LPCOLESTR t = ValueText(pMember);
    CSearchValue m;
    switch (GetTypeCategory(pMember)) {
    case STC_INTEGER: {
        const WCHAR* comma = wcschr(t, L',');
        m.ParseNumberText(t, comma ? (int)(comma - t) : -1);   // the decimal part
        break;
    }
    case STC_FLOATING:
    case STC_DECIMAL:
        m.ParseNumberText(t, -1);
        break;
    default:
        return nOperator == SOP_NOT_EQUAL;   // cannot be compared
    }
    // A member text that shows no number (infinity, NaN, a null reference)
    // is Null: it cannot be compared, and only "!=" holds.
    return Holds(m.Compare(value), nOperator);
}

bool TestTypedValue(CSearchValue& value, const CLogNode* pMember, int nOperator)
{
    LPCOLESTR t = ValueText(pMember);
    const int cat = GetTypeCategory(pMember);
    CSearchValue m;
    // The member value m stays Null unless the search value's kind matches the member's category.
    switch (value.Kind()) {
    case SVK_HEX:
        if (cat != STC_INTEGER)
            break;
        // A hexadecimal search compares the part after the comma, with one space skipped. An
        // integer text with no comma leaves m Null.
        if (const WCHAR* comma = wcschr(t, L',')) {
            const WCHAR* p = comma + 1;
            if (*p == L' ')
                ++p;
            m.ParseNumberText(p, -1);   // the hexadecimal part
        }
        break;
    case SVK_DATE: {
        DATE d;
        // cat can be STC_DATE only when GetTypeCategory found a member with an entry, so
        // pMember->m_pEntry is not null here.
        if (cat == STC_DATE && pMember->m_pEntry->GetDateValue(d))
            m.SetDate(d);
        break;
    }
    case SVK_BOOLEAN:
        if (cat == STC_BOOLEAN)
            m.ParseBooleanText(t);
        break;
    default:
        break;
    }
    // A member of another category, or one that holds no value of it (a
    // null reference), stays Null: it cannot be compared, and only "!="
    // holds.
    return Holds(m.Compare(value), nOperator);
}

// ---- found-node map ----------------------------------------------------------------

int AddFoundNode(CFoundNodeMap& map, CLogNode* pNode, CSearchCondition* pCondition)
{
    // A node already in the map returns 0 and changes nothing. With no condition, the node itself
    // is not stored, yet 1 is returned. The entry's root is always written with a null condition,
    // replacing any condition it held.
    if (!pNode || map.count(pNode))
        return 0;
    if (pCondition)
        map[pNode] = pCondition;
    if (CLogNode* r = FindEntryRoot(pNode))
        map[r] = nullptr;
    return 1;
}

// Call entries never count as found. bMarkedOnly also requires a stored condition that is marked.
bool IsFoundNode(const CFoundNodeMap& map, const CLogNode* pNode, BOOL bMarkedOnly)
{
    if (!pNode)
        return false;
    if (pNode->m_pEntry && pNode->m_pEntry->Kind() == LOGK_CALL)
        return false;
    auto it = map.find(const_cast<CLogNode*>(pNode));
    if (it == map.end())
        return false;
    if (bMarkedOnly)
        return it->second && it->second->IsMarked();
    return true;
}

// ---- CSearchConditionSet -------------------------------------------------------------

CSearchConditionSet::CSearchConditionSet() : m_options(0), m_cursor(m_conditions.end()) {}

CSearchConditionSet::~CSearchConditionSet()
{
    Clear();
}

CSearchCondition* CSearchConditionSet::FindCondition(CLogNode* pNode) const
{
    auto it = m_conditions.find(pNode);
    return it == m_conditions.end() ? nullptr : it->second;
}

// A key present with a null condition is reused: the slot receives the new condition. The colour
// is the least used one at creation time.
CSearchCondition* CSearchConditionSet::GetOrCreateCondition(CLogNode* pNode)
{
    auto it = m_conditions.find(pNode);
    if (it != m_conditions.end() && it->second)
        return it->second;
    CSearchCondition* c = NewCondition();
    try {
        c->SetColorIndex(LeastUsedColor());
        m_conditions[pNode] = c;   // not enabled: nothing to count
    } catch (const std::bad_alloc&) {
        delete c;
        throw CExcept(ZV_ERR_MEMORY);
    }
    return c;
}

// Only enabled conditions with a colour index of 0 to 7 are counted. Each change is therefore
// bracketed by -1 before and +1 after, which keeps m_colorUse right when the enabled bit or the
// colour changes.
void CSearchConditionSet::Count(const CSearchCondition* pCond, int nSign)
{
    if (!pCond || !pCond->IsEnabled())
        return;
    if (pCond->ColorIndex() < 8)
        m_colorUse[pCond->ColorIndex()] += nSign;
}

void CSearchConditionSet::SetFlags(CSearchCondition* pCond, DWORD nFlags)
{
    Count(pCond, -1);
    pCond->m_flags = nFlags;
    Count(pCond, +1);
}

void CSearchConditionSet::SetEnabled(CSearchCondition* pCond, bool bEnabled)
{
    // Disabling also clears SCF_INVALID, so Validate's mark does not outlive the disabled state.
    SetFlags(pCond, bEnabled ? pCond->m_flags | SCF_ENABLED : pCond->m_flags & ~(SCF_ENABLED | SCF_INVALID));
}

void CSearchConditionSet::SetColor(CSearchCondition* pCond, int nIndex)
{
    Count(pCond, -1);
    pCond->SetColorIndex(nIndex);
    Count(pCond, +1);
}

// The chain previously in the slot is uncounted but not deleted, so the caller still owns it. The
// adopted chain is counted link by link.
void CSearchConditionSet::Adopt(CLogNode* pNode, CSearchCondition* pCond)
{
    CSearchCondition*& rSlot = m_conditions[pNode];
    for (CSearchCondition* c = rSlot; c; c = c->m_pSameNode)
        Count(c, -1);
    rSlot = pCond;
    for (CSearchCondition* c = pCond; c; c = c->m_pSameNode)
        Count(c, +1);
}

// Ties go to the lowest index. With uses {2,1,1,0,...}, index 3 is chosen; with all zero, index 0.
int CSearchConditionSet::LeastUsedColor() const
{
    int best = 0;
    for (int i = 1; i < 8; ++i)
        if (m_colorUse[i] < m_colorUse[best])
            best = i;
    return best;
}

int CSearchConditionSet::CountEnabled() const
{
    int n = 0;
    ForEachCondition(m_conditions, [&](const CSearchCondition* c) {
        if (c->IsEnabled())
            ++n;
    });
    return n;
}

// Returns -1 when there are no conditions or all are disabled. Otherwise it returns the number of
// enabled invalid ones, each marked SCF_INVALID; the mark is set here and never cleared.
int CSearchConditionSet::Validate()
{
    int nAll = 0, nDisabled = 0, nInvalid = 0;
    ForEachCondition(m_conditions, [&](CSearchCondition* c) {
        ++nAll;
        if (!c->IsEnabled()) {
            ++nDisabled;
        } else if (!c->IsValid()) {
            c->m_flags |= SCF_INVALID;
            ++nInvalid;
        }
    });
    if (nAll == 0 || nDisabled == nAll)
        return -1;
    return nInvalid;
}

void CSearchConditionSet::Clear()
{
    for (auto& e : m_conditions)
        DeleteChain(e.second);
    m_conditions.clear();
    std::fill(std::begin(m_colorUse), std::end(m_colorUse), 0);
    m_cursor = m_conditions.end();   // a position in the emptied map would dangle
    // The root is detached before its former children are freed through the list NodeTreeToList
    // builds.
    if (m_root.m_pChildren) {
        CLogNode* pTail;
        CLogNode* pList = NodeTreeToList(m_root.m_pChildren, pTail);
        m_root.m_pChildren = nullptr;
        FreeNodeTree(pList);
    }
}

void CSearchConditionSet::RemoveCondition(CLogNode* pNode)
{
    auto it = m_conditions.find(pNode);
    if (it != m_conditions.end()) {
        for (CSearchCondition* c = it->second; c; c = c->m_pSameNode)
            Count(c, -1);
        DeleteChain(it->second);
        m_conditions.erase(it);
    }
    // The cursor is reset even when pNode had no condition.
    m_cursor = m_conditions.end();
}

CLogNode* CSearchConditionSet::MapNode(CLogNode* pNode, CLogNode* pParent)
{
    if (!pNode || !pParent)
        return nullptr;
    CLogNode* pOwner = nullptr;
    // Back links lead from a node through its earlier siblings. The owner is the first node whose
    // m_pChildren points at the node just left.
    for (CLogNode* q = pNode; q->m_pBack; q = q->m_pBack) {
        if (q->m_pBack->m_pChildren == q) {
            pOwner = q->m_pBack;
            break;
        }
    }
    if (pOwner) {
        // The owner's path is mapped first, recursively, and the node is then found or copied
        // under it. The copy thus gets the same chain of ancestors.
        CLogNode* q = MapNode(pOwner, pParent);
        if (!q)
            return nullptr;
        if (CLogNode* t = NodeFindChild(q, pNode))
            return t;
        return InsertCopy(q, pNode);
    }
    CLogNode* g = nullptr;
    // At the top level, SSO_CLIENT groups the node under its client's node. Without SSO_LABEL the
    // condition sits on that group or on pParent, not on a copy of the node.
    if (m_options & SSO_CLIENT)
        g = NodeFindOrInsertClient(pParent, NodeClientId(pNode));
    if (!(m_options & SSO_LABEL))
        return g ? g : pParent;
    CLogNode* pBase = g ? g : pParent;
    if (CLogNode* t = NodeFindChild(pBase, pNode))
        return t;
    return InsertCopy(pBase, pNode);
}

int CSearchConditionSet::CopyFrom(const CSearchConditionSet* pSource)
{
    // The earlier contents are cleared first, so copying replaces rather than merges, even when
    // pSource is null.
    Clear();
    if (!pSource)
        return 0;
    m_options = pSource->m_options;
    // The member locale is read once, before any condition text is parsed below.
    CSearchValue::ReadMemberLocale();
    int nCopied = 0;
    for (const auto& e : pSource->m_conditions) {
        const CSearchCondition* src = e.second;
        // Disabled or invalid source conditions are not copied and do not count in the result.
        if (!src || !(src->m_flags & SCF_ENABLED) || !src->IsValid())
            continue;
        CLogNode* s = MapNode(e.first, &m_root);
        CSearchCondition* c;
        // Two source conditions can map to one path; with SSO_LABEL clear, any two top-level ones
        // land on the same group. The new one is appended to the end of the chain.
        if (CSearchCondition* pHeld = FindCondition(s)) {
            // Another condition already sits on this path: both stay, and a
            // member is tested against each in turn.
            c = NewCondition();
            CSearchCondition* pLast = pHeld;
            while (pLast->m_pSameNode)
                pLast = pLast->m_pSameNode;
            pLast->m_pSameNode = c;
        } else {
            c = GetOrCreateCondition(s);
        }
        // SetFlags counts the condition under its colour once the enabled flag is set.
        SetFlags(c, src->m_flags);
        c->m_text1 = src->m_text1;
        c->m_text2 = src->m_text2;
        c->m_reserved[0] = src->m_reserved[0];
        c->m_reserved[1] = src->m_reserved[1];
        // Operators from SOP_BEGINS on take the text as a plain string. The others parse it into a
        // typed value that Evaluate dispatches on.
        if (c->Operator1() >= SOP_BEGINS)
            c->m_value1.SetString(c->m_text1);
        else
            c->m_value1.Parse(c->m_text1);
        if (c->Operator2() >= SOP_BEGINS)
            c->m_value2.SetString(c->m_text2);
        else
            c->m_value2.Parse(c->m_text2);
        ++nCopied;
    }
    CLogNode* pTail;
    // After insertion the node tree is flattened into a list and rebuilt with NodeListToTree from
    // the list's count.
    CLogNode* pList = NodeTreeToList(m_root.m_pChildren, pTail);
    m_root.m_pChildren = NodeListToTree(pList, NodeCountList(pList));
    return nCopied;
}

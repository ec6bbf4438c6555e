// The tree of the extract and find dialogs: a regrouped chain of nodes (list
// form at every level) and the tree control that shows it, one item per node
// and every item with children expanded, as far as the tree is opened.
//
// The items are made only as far as they are opened: the top level always,
// and below it, level by level, the children of a node while a fill (a
// refill, one change, one opening by the user) makes no more than
// OPEN_ITEMS items; a node whose children would pass that stays closed with
// its button, and its children's items are made when it is opened. So a
// tree of a few hundred members shows whole and open, and a check change
// that brings 100,000 members costs the items it shows, not the members.
//
// A check change in the owner view gives a newly collected chain that mostly
// equals the one shown. Patch brings the shown chain to the new one in place:
// a node of the new chain that stands where the shown chain has one of the
// same name (and client, at the top) keeps the shown node, which takes the
// new node's entry and children; the rest comes and goes. The chain is then
// exactly the new one, node for node, while the control inserts, deletes and
// changes only the items of what came, went or shows otherwise (the
// control's work per item is what made a full refill of a large tree slow).
// The dialog's conditions stay on the nodes that are kept.
//
// A patch or a refill that takes more items away than REPLACE_ITEMS, and more
// than it keeps, puts a fresh control in the old one's place, makes the
// items of the kept nodes there as they were (open, expanded) and leaves the
// old control to be destroyed when the thread is idle (TreeReplace.h):
// deleting that many items is what a check toggle of a huge call line cost
// before its change showed.
//
// A toggle of one member needs less than a new chain: PatchMember collects
// again only the member of its call line's group that holds it (or the
// group that comes or goes with it) and patches that alone, so the toggle
// costs what that member and its call line hold, not all that is checked.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/TreeCtrl.h"
#include "server/core/CheckedRoots.h"
#include "server/core/LogNode.h"

class CDialogTree {
public:
    // How the owning dialog shows its nodes.
    class CShow {
    public:
        virtual ~CShow() = default;
        // One item for the node under hParent after hAfter (TVI_FIRST,
        // TVI_LAST or an item); throws CExcept when the control refuses it.
        virtual HTREEITEM InsertItem(HTREEITEM hParent, HTREEITEM hAfter, CLogNode* pNode) = 0;
        // The item's text and image again for its node's (new) entry.
        virtual void RefreshItem(HTREEITEM hItem, CLogNode* pNode) = 0;
        // A node leaves the tree (before it goes back to the pools).
        virtual void ForgetNode(CLogNode* pNode) { (void)pNode; }
    };

    // The items one fill opens on its own, at most.
    static constexpr size_t OPEN_ITEMS = 1000;
    // Items to take away beyond which the control is replaced instead.
    static constexpr size_t REPLACE_ITEMS = 2000;

    CDialogTree(CTreeCtrl& tree, CShow& show) : m_tree(tree), m_show(show) {}
    CDialogTree(const CDialogTree&) = delete;
    CDialogTree& operator=(const CDialogTree&) = delete;

    // The dialog starts: its control from the template gives way to a twin
    // made to outlive the dialog (see TreeReplace.h), so that one dropped
    // when the dialog closes goes as cheaply as one dropped before.
    void TakeControl();
    // Every item deleted; the items of the chain are to be made afresh.
    void DeleteAllItems();
    // The dialog closes: a control holding more than REPLACE_ITEMS items leaves
    // it and is destroyed when the thread is idle; no item is known any more.
    void ReleaseControl();
    // Items for the chain under hParent and, as far as a fill opens, for
    // what is below it, each opened parent expanded; the item made for
    // pWanted (null when it is not there or not made).
    HTREEITEM InsertItems(HTREEITEM hParent, CLogNode* pChain, CLogNode* pWanted = nullptr);
    // The node's item; null when it has none (not in the tree, or below a
    // closed node).
    HTREEITEM ItemOf(const CLogNode* pNode) const;
    // The user opens hItem (TVN_ITEMEXPANDING): the items of its node's
    // children are made, and below them as far as a fill opens. Nothing for
    // an item that is open already or shows no node of the tree. Throws
    // CExcept when the control refuses an item (the items made stay).
    void OpenItem(HTREEITEM hItem);
    // Whether the node's item has the items of its children.
    bool IsOpen(const CLogNode* pNode) const;
    // Whether every node of the shown chain has its item (a failed insertion
    // leaves the items made so far, and the next change refills).
    bool IsWhole() const { return m_bWhole; }

    // Brings the shown chain rpShown to pNew (both the dialog's), only while
    // IsWhole; pNew is used up whatever happens. When the matching cannot be
    // worked out (memory), nothing has changed and the exception passes on;
    // a failure of the control after that leaves the new chain in rpShown
    // with the items made so far and passes on too.
    void Patch(CLogNode*& rpShown, CLogNode* pNew);
    // After the user toggled pChanged, a node below a call line, with
    // Object and Path: brings the shown chain rpShown to the checks by
    // collecting again only the member of the call line's group that holds
    // the change, or the group that came or went with it (the other call
    // lines and members give what they gave). False, with nothing done,
    // where that does not apply (the caller collects everything); failures
    // as Patch.
    bool PatchMember(CLogNode*& rpShown, const CCheckedRootSet& set, CLogNode* pChanged, int nView, BOOL bClient,
                     BOOL bLabel, BOOL bFind);

private:
    struct CKey {
        const CLogNode* pParent;  // the parent on the indexed side; null at the top
        std::wstring_view name;
        int nClient;
        bool operator==(const CKey& o) const {
            return pParent == o.pParent && nClient == o.nClient && name == o.name;
        }
    };
    struct CKeyHash {
        size_t operator()(const CKey& k) const {
            return std::hash<std::wstring_view>()(k.name) ^ (std::hash<const void*>()(k.pParent) * 31u) ^
                   static_cast<size_t>(k.nClient);
        }
    };
    // A node of the indexed side (the shown chain or the new one, whichever
    // is smaller).
    struct CPlace {
        CLogNode* pNode;  // null once paired
        int nIndex;       // among its siblings
    };
    // A new node of the level being patched and the shown node it stands on.
    struct CSlot {
        CLogNode* pNew;
        CLogNode* pOld;
        bool bKept;     // the shown node keeps its place among its siblings
        int nOldIndex;  // the shown node's place among its siblings
    };
    // Expand: the node has children now, Bare: none any more, Open: a closed
    // node opens when its children fit in the fill.
    enum class CAct { Drop, DropItems, Free, Refresh, Insert, Expand, Bare, Open };
    struct CStep {
        CAct act;
        CLogNode* pNode;
        HTREEITEM hItem;    // Drop, DropItems: the node's item
        CLogNode* pParent;  // Insert, Drop, DropItems: the parent node (null at the top)
        CLogNode* pAfter;   // Insert: the node before (null: first)
        bool bLast;         // Insert: nothing kept follows it
    };

    // Patch of the one node pOld of the level rpLevel under pParent (null:
    // the top; pOld null: none, the new one follows pAfter) to the chain
    // pNew of at most one node; rpShown is the whole shown chain.
    void PatchChild(CLogNode*& rpLevel, CLogNode* pParent, CLogNode* pOld, CLogNode* pAfter, CLogNode* pNew,
                    CLogNode* const& rpShown);
    // Sizes and indexes for a patch of pOld to pNew (pNew freed when it throws).
    void Prepare(const CLogNode* pParent, CLogNode* pOld, CLogNode* pNew, bool bTop);
    // What the patch worked out, on the pools and the control (pShown: the
    // shown chain as patched).
    void RunSteps(CLogNode* pShown);
    // The control is replaced when the items that go outnumber the ones that
    // stay and REPLACE_ITEMS: the kept nodes' items are made in the new one and
    // the steps' drops find no item.
    void ReplaceWhenThinned(CLogNode* pShown);
    // Items in the new control for the kept nodes of the chain under
    // hParent, in order and as open as before; the ones expanded in the old
    // control are added to rExpand.
    void CopyKeptItems(HWND hOld, HTREEITEM hParent, CLogNode* pChain, std::vector<HTREEITEM>& rExpand);
    // A kept node that is to take more children than a fill opens is closed
    // instead: its children's items go.
    void CloseCrowded();
    // An open node that loses more children than it keeps (and more than
    // THINNED_DROPS) is closed before they go, and the caller opens it again
    // after the patch: the control deletes a visible item at the cost of
    // laying out every visible one, and an item below a closed one cheaply.
    // The nodes closed; allocation failures leave everything as it was.
    std::vector<CLogNode*> CloseThinned();
    static constexpr size_t THINNED_DROPS = 32;
    void Close(CLogNode* pNode);
    // m_tree shows hNew from now on (the caller sees to the old control).
    void UseControl(HWND hNew);
    // Expands the items, the last first (the deepest: each expansion lays
    // out what is below it once).
    void ExpandDeepestFirst(const std::vector<HTREEITEM>& items);
    // Items for the nodes of the chain, last under hParent, each closed; the
    // ones with children are added to rOpen.
    void InsertLevel(HTREEITEM hParent, CLogNode* pChain, std::vector<CLogNode*>& rOpen);
    // Opens the nodes of rOpen and, level by level, what is below them, while
    // the fill's room lasts (bFirst: the first level's nodes open whatever it
    // holds).
    void OpenLevels(std::vector<CLogNode*>& rOpen, bool bFirst);
    void SetButton(HTREEITEM hItem, bool bChildren);
    static CKey KeyOf(const CLogNode* pParent, const CLogNode* pNode, bool bTop);
    void IndexLevel(const CLogNode* pParent, CLogNode* pChain, bool bTop);
    // The level's new shape; what the control must do is added to m_steps.
    // pParent: the shown parent (null at the top), pNewParent: the new one
    // (the shown parent too where the new nodes come below it). Allocates
    // nothing.
    CLogNode* PatchLevel(CLogNode* pParent, const CLogNode* pNewParent, CLogNode* pOld, CLogNode* pNew, bool bTop,
                         bool bItems, size_t nBase);
    void RunStep(const CStep& s);
    // The items of the node and all below it leave the map; its item is returned.
    HTREEITEM ForgetItems(CLogNode* pNode);
    void ForgetNodes(CLogNode* pChain);

    struct CItem {
        HTREEITEM hItem;
        bool bOpen;  // the items of the node's children are made
    };

    CTreeCtrl& m_tree;
    CShow& m_show;
    std::unordered_map<const CLogNode*, CItem> m_items;
    size_t m_nRoom = 0;  // items the fill under way may still open
    // During a patch: the nodes of the smaller side by parent and name, the
    // new nodes of the levels under way, and what the control is to do.
    std::unordered_map<CKey, CPlace, CKeyHash> m_index;
    bool m_bIndexNew = false;  // the new nodes are indexed, by their new parents
    std::vector<CSlot> m_slots;
    std::vector<CStep> m_steps;
    CLogNode* m_pSpent = nullptr;  // new nodes that shown ones stand for
    bool m_bWhole = true;
};

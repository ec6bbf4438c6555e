// The fixture of the paged view's own tests: a harness with its view, the
// exceptions it reported, and a look at item images and child items.
#pragma once

#include "TreeFixture.h"
#include "server/settings/AppSettings.h"

#include <memory>

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_exceptions.clear();
        CAppSettings::Get().WheelScrollLines = 3;
        m_h = std::make_unique<CViewHarness>();
        ASSERT_NE(nullptr, m_h->m_pView);
        v = m_h->m_pView;
    }
    void TearDown() override {
        m_h.reset();
        EXPECT_TRUE(g_exceptions.empty());
    }
    CTreeCtrl& Tree() { return m_h->Tree(); }
    int Image(HTREEITEM h) {
        int image = 0, selected = 0;
        Tree().GetItemImage(h, image, selected);
        return image;
    }
    // The child item of h that shows the node named name.
    HTREEITEM Child(HTREEITEM h, const wchar_t* name) {
        for (HTREEITEM c = Tree().GetChildItem(h); c; c = Tree().GetNextSiblingItem(c))
            if (wcscmp(v->NodeOfItem(c)->m_pEntry->m_name, name) == 0) return c;
        return nullptr;
    }

    std::unique_ptr<CViewHarness> m_h;
    CTestTreeView* v = nullptr;
};

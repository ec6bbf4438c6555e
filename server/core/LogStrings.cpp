#include "server/core/LogStrings.h"
#include <cstring>

// Texts live in blocks of size classes, carved from chunks of 256 KB that are
// taken from the system as they are needed; a text too big for the largest
// class has a region of its own. A block is 8 bytes of head (the block size,
// then the byte length of the text, which is the BSTR length prefix) and the
// text with its NUL; a freed block goes onto the free list of its class. Which
// addresses belong here is kept in a bitmap over the address space, one bit
// per 64 KB (the granularity of the system's allocations), that is read
// without the lock.

namespace {

const size_t kHead = 8;                  // block size, text byte length
const size_t kChunk = 256 * 1024;        // one chunk of small blocks
const size_t kChunkHead = 16;            // next chunk
const size_t kRegionHead = 16;           // next and previous region of a big text
const size_t kStep = 16;                 // classes 16, 32 .. 512, then 1 K .. 32 K
const size_t kStepped = 512;
const size_t kLargest = 32 * 1024;
const int kClasses = (int)(kStepped / kStep) + 6;

// The class of a block of at least cb bytes, and its size.
int ClassOf(size_t cb)
{
    if (cb <= kStepped)
        return (int)((cb + kStep - 1) / kStep) - 1;
    int c = (int)(kStepped / kStep);
    for (size_t s = 1024; s < cb; s <<= 1)
        ++c;
    return c;
}

size_t ClassSize(int c)
{
    const int nStepped = (int)(kStepped / kStep);
    return c < nStepped ? (size_t)(c + 1) * kStep : (size_t)1024 << (c - nStepped);
}

// ---- the address bitmap ----------------------------------------------------------

const unsigned kGranuleShift = 16;
#ifdef _WIN64
const unsigned kAddressBits = 47;
#else
const unsigned kAddressBits = 32;
#endif
const unsigned kLeafBits = 16;           // granules per leaf: 8 KB of bits
const size_t kLeaves = (size_t)1 << (kAddressBits - kGranuleShift - kLeafBits);

LONG* volatile s_leaves[kLeaves];

// Sets or clears the bits of [p, p + cb); false when a leaf cannot be had
// (nothing is then set). Lock held.
bool MarkRange(const void* p, size_t cb, bool bSet)
{
    const ULONG_PTR first = (ULONG_PTR)p >> kGranuleShift;
    const ULONG_PTR last = ((ULONG_PTR)p + cb - 1) >> kGranuleShift;
    if ((last >> kLeafBits) >= kLeaves)
        return false;
    for (ULONG_PTR g = first; g <= last && bSet; ++g) {
        const ULONG_PTR top = g >> kLeafBits;
        if (s_leaves[top])
            continue;
        void* pLeaf = ::VirtualAlloc(nullptr, ((size_t)1 << kLeafBits) / 8, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!pLeaf)
            return false;
        ::InterlockedExchangePointer((void* volatile*)&s_leaves[top], pLeaf);
    }
    for (ULONG_PTR g = first; g <= last; ++g) {
        LONG* pLeaf = s_leaves[g >> kLeafBits];
        const ULONG_PTR i = g & (((ULONG_PTR)1 << kLeafBits) - 1);
        const LONG bit = (LONG)(1u << (i & 31));
        if (bSet)
            ::InterlockedOr(&pLeaf[i >> 5], bit);
        else
            ::InterlockedAnd(&pLeaf[i >> 5], ~bit);
    }
    return true;
}

// ---- the store ---------------------------------------------------------------------

SRWLOCK s_lock = SRWLOCK_INIT;
BYTE* s_pChunks = nullptr;               // newest chunk; each begins with the next
BYTE* s_pBump = nullptr;                 // free room of the newest chunk
BYTE* s_pBumpEnd = nullptr;
BYTE* s_pRegions = nullptr;              // regions of big texts: next, previous
BYTE* s_free[kClasses];                  // freed blocks, linked through their first bytes
CLogStrings::CState s_state = {};
CLogStrings::AllocGate s_pfnGate = nullptr;

struct CLock {
    CLock() { ::AcquireSRWLockExclusive(&s_lock); }
    ~CLock() { ::ReleaseSRWLockExclusive(&s_lock); }
};

BYTE*& NextOf(BYTE* p) { return *(BYTE**)p; }
BYTE*& PrevOf(BYTE* p) { return *(BYTE**)(p + sizeof(void*)); }
DWORD& BlockSize(BYTE* pBlock) { return *(DWORD*)pBlock; }

BYTE* TakeRegion(size_t cb)
{
    BYTE* p = (BYTE*)::VirtualAlloc(nullptr, cb, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p && !MarkRange(p, cb, true)) {
        ::VirtualFree(p, 0, MEM_RELEASE);
        return nullptr;
    }
    if (p) {
        ++s_state.nChunks;
        s_state.nBytes += cb;
    }
    return p;
}

void GiveRegion(BYTE* p, size_t cb)
{
    MarkRange(p, cb, false);
    ::VirtualFree(p, 0, MEM_RELEASE);
    --s_state.nChunks;
    s_state.nBytes -= cb;
}

size_t RegionSize(BYTE* pBlock)
{
    return kRegionHead + BlockSize(pBlock);
}

// A block of at least cb bytes with its size in its head; null without memory. Lock held.
BYTE* AllocBlock(size_t cb)
{
    if (cb > kLargest) {
        SYSTEM_INFO si;
        ::GetSystemInfo(&si);
        const size_t page = si.dwPageSize;
        const size_t total = (kRegionHead + cb + page - 1) / page * page;
        if (total < cb || total - kRegionHead > MAXDWORD)
            return nullptr;
        BYTE* pRegion = TakeRegion(total);
        if (!pRegion)
            return nullptr;
        NextOf(pRegion) = s_pRegions;
        PrevOf(pRegion) = nullptr;
        if (s_pRegions)
            PrevOf(s_pRegions) = pRegion;
        s_pRegions = pRegion;
        BYTE* pBlock = pRegion + kRegionHead;
        BlockSize(pBlock) = (DWORD)(total - kRegionHead);
        return pBlock;
    }
    const int c = ClassOf(cb);
    const size_t size = ClassSize(c);
    BYTE* pBlock = s_free[c];
    if (pBlock) {
        s_free[c] = NextOf(pBlock);
    } else {
        if ((size_t)(s_pBumpEnd - s_pBump) < size) {
            BYTE* pChunk = TakeRegion(kChunk);
            if (!pChunk)
                return nullptr;
            NextOf(pChunk) = s_pChunks;
            s_pChunks = pChunk;
            s_pBump = pChunk + kChunkHead;
            s_pBumpEnd = pChunk + kChunk;
        }
        pBlock = s_pBump;
        s_pBump += size;
    }
    BlockSize(pBlock) = (DWORD)size;
    return pBlock;
}

void FreeBlock(BYTE* pBlock)
{
    const DWORD size = BlockSize(pBlock);
    if (size > kLargest) {
        BYTE* pRegion = pBlock - kRegionHead;
        BYTE* pNext = NextOf(pRegion);
        BYTE* pPrev = PrevOf(pRegion);
        if (pPrev)
            NextOf(pPrev) = pNext;
        else
            s_pRegions = pNext;
        if (pNext)
            PrevOf(pNext) = pPrev;
        GiveRegion(pRegion, RegionSize(pBlock));
        return;
    }
    const int c = ClassOf(size);
    NextOf(pBlock) = s_free[c];
    s_free[c] = pBlock;
}

// Bytes of a block for a text of nLen characters; 0 when it cannot be.
size_t BlockBytes(UINT nLen)
{
    if (nLen >= (MAXDWORD - kHead - sizeof(WCHAR)) / sizeof(WCHAR))
        return 0;
    return kHead + (size_t)nLen * sizeof(WCHAR) + sizeof(WCHAR);
}

// Writes the text into a block that has room for it.
BSTR SetText(BYTE* pBlock, const OLECHAR* psz, UINT nLen)
{
    BSTR b = (BSTR)(pBlock + kHead);
    if (psz)
        memmove(b, psz, (size_t)nLen * sizeof(WCHAR));
    b[nLen] = 0;
    *(DWORD*)(pBlock + 4) = nLen * (DWORD)sizeof(WCHAR);
    return b;
}

BYTE* BlockOf(BSTR b) { return (BYTE*)b - kHead; }

bool Gate()
{
    return !s_pfnGate || s_pfnGate();
}

} // namespace

bool CLogStrings::Owns(const void* p)
{
    if (!p)
        return false;
    const ULONG_PTR g = (ULONG_PTR)p >> kGranuleShift;
    const ULONG_PTR top = g >> kLeafBits;
    if (top >= kLeaves)
        return false;
    const LONG* pLeaf = s_leaves[top];
    if (!pLeaf)
        return false;
    const ULONG_PTR i = g & (((ULONG_PTR)1 << kLeafBits) - 1);
    return ((pLeaf[i >> 5] >> (i & 31)) & 1) != 0;
}

BSTR CLogStrings::Alloc(const OLECHAR* psz, UINT nLen)
{
    const size_t cb = BlockBytes(nLen);
    CLock lock;
    if (cb == 0 || !Gate())
        return nullptr;
    BYTE* pBlock = AllocBlock(cb);
    return pBlock ? SetText(pBlock, psz, nLen) : nullptr;
}

BSTR CLogStrings::Resize(BSTR b, const OLECHAR* psz, UINT nLen)
{
    const size_t cb = BlockBytes(nLen);
    CLock lock;
    if (cb == 0 || !Gate())
        return nullptr;
    BYTE* pOld = BlockOf(b);
    if (cb <= BlockSize(pOld))
        return SetText(pOld, psz, nLen);
    BYTE* pBlock = AllocBlock(cb);
    if (!pBlock)
        return nullptr;
    BSTR nb = SetText(pBlock, psz, nLen);   // psz may lie in the old block, still whole
    FreeBlock(pOld);
    return nb;
}

void CLogStrings::Free(BSTR b)
{
    if (!b)
        return;
    CLock lock;
    FreeBlock(BlockOf(b));
}

void CLogStrings::ReleaseAll()
{
    CLock lock;
    while (s_pRegions) {
        BYTE* pRegion = s_pRegions;
        s_pRegions = NextOf(pRegion);
        GiveRegion(pRegion, RegionSize(pRegion + kRegionHead));
    }
    while (s_pChunks) {
        BYTE* pChunk = s_pChunks;
        s_pChunks = NextOf(pChunk);
        GiveRegion(pChunk, kChunk);
    }
    s_pBump = s_pBumpEnd = nullptr;
    for (BYTE*& p : s_free)
        p = nullptr;
}

CLogStrings::CState CLogStrings::State()
{
    CLock lock;
    return s_state;
}

void CLogStrings::SetAllocGate(AllocGate pfn)
{
    CLock lock;
    s_pfnGate = pfn;
}

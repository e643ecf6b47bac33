#ifndef TESSEL_PIXELBUFFER_H
#define TESSEL_PIXELBUFFER_H

#include <QString>
#include <cstddef>

#include "Pixel.h"
#include "RectRegion.h"

class TesselFileWriter;
class PixelVector;

// The one raster type: width x height pixels of depth 1, 8 or 32 bits, row-major
// with no gap between rows (depth 1 packs eight pixels a byte, least significant
// bit first, so a row may begin inside a byte). Up to three companions of the same
// size: a selection mask, a safety mask (both depth 1) and a used-pixel mask
// (depth 1, or depth 32 with a depth-1 touched-flag layer of its own).
// Handled through pointers only; the deep copy is the constructor taking a buffer.
class PixelBuffer
{
public:
    // Largest side and pixel count accepted; larger requests give an invalid buffer.
    static constexpr int MaxSide = 65535;
    static constexpr long long MaxPixels = 1LL << 28;

    PixelBuffer(int width, int height, int depth, bool selectionMask, bool safetyMask, bool usedPixelMask);
    PixelBuffer(PixelBuffer* model, int depth, bool selectionMask, bool safetyMask, bool usedPixelMask);
    explicit PixelBuffer(PixelBuffer* other);
    // Reads a document structure whose start line was just read; defined with the document code.
    explicit PixelBuffer(TesselFileWriter* writer);
    // Pixel buffers read inside one another at most (a buffer's masks, and
    // the flag layer of a 32-bit used-pixel mask): deeper ones are skipped.
    static constexpr int MaxDocumentNesting = 3;
    ~PixelBuffer();
    // For readers that write every pixel row as it is decoded, so that memory
    // is touched only for data that exists: the pixels are left uncleared
    // (the masks are cleared). Null when the buffer cannot be made.
    static PixelBuffer* CreateUncleared(int width, int height, int depth, bool selectionMask, bool safetyMask,
                                        bool usedPixelMask);

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    void AllocBuffer(int width, int height, int depth, bool clear);

    // Document structure "PixelBuffer"; defined with the document code.
    int WriteFile(TesselFileWriter* writer, QString name);

    // Queries and flags
    bool IsValid() const { return m_b_Valid; }
    int GetWidth() const { return m_i_Width; }
    int GetHeight() const { return m_i_Height; }
    int GetDepth() const { return m_i_Depth; }
    void GetWidthHeight(int& width, int& height) const
    {
        width = m_i_Width;
        height = m_i_Height;
    }
    PixelBuffer* GetSelectionMask() const { return m_p_SelectionMask; }
    PixelBuffer* GetSafetyMask() const { return m_p_SafetyMask; }
    PixelBuffer* GetUsedPixelMask() const { return m_p_UsedPixelMask; }
    bool GetSelectionMaskActive() const { return m_b_SelectionMaskActive; }
    bool GetSafetyMaskActive() const { return m_b_SafetyMaskActive; }
    void SetSelectionMaskActive(bool active) { m_b_SelectionMaskActive = active; }
    void SetSafetyMaskActive(bool active) { m_b_SafetyMaskActive = active; }
    bool HasEqualSize(PixelBuffer* other) const;
    bool UsedPixelMaskAvailable() const { return m_p_UsedPixelMask != nullptr; }
    bool IsSelectionMaskUsed() const;

    // Pixel access; every call checks its bounds.
    unsigned int Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_i_Width || y >= m_i_Height)
            return 0;
        size_t i = (size_t)y * (size_t)m_i_Width + (size_t)x;
        switch (m_i_Depth) {
        case 32: return ((const unsigned int*)m_uc_Data)[i];
        case 8: return m_uc_Data[i];
        case 1: return (m_uc_Data[i >> 3] >> (i & 7)) & 1u;
        default: return GetUnknownDepth();
        }
    }
    void SetRaw(int x, int y, unsigned int value)
    {
        if (x < 0 || y < 0 || x >= m_i_Width || y >= m_i_Height)
            return;
        size_t i = (size_t)y * (size_t)m_i_Width + (size_t)x;
        switch (m_i_Depth) {
        case 32: ((unsigned int*)m_uc_Data)[i] = value; break;
        case 8: m_uc_Data[i] = (unsigned char)value; break;
        case 1:
            if (value)
                m_uc_Data[i >> 3] |= (unsigned char)(1u << (i & 7));
            else
                m_uc_Data[i >> 3] &= (unsigned char)~(1u << (i & 7));
            break;
        default: SetRawUnknownDepth(); break;
        }
    }
    // As SetRaw, but leaves a pixel alone that the active safety mask protects.
    void Set(int x, int y, unsigned int value)
    {
        if (m_b_SafetyMaskActive && m_p_SafetyMask && m_p_SafetyMask->Get(x, y) == 1)
            return;
        SetRaw(x, y, value);
    }
    bool IsSelected(int x, int y) const
    {
        return m_b_SelectionMaskActive && m_p_SelectionMask && m_p_SelectionMask->Get(x, y) == 1;
    }
    bool IsRawSelected(int x, int y) const
    {
        return m_p_SelectionMask && m_p_SelectionMask->Get(x, y) == 1;
    }
    // Storage of pixel (x, y) at depth 8 and 32, for walking rows directly; null otherwise.
    unsigned char* GetPixelAddress(int x, int y);
    // The packed pixel data of any depth (depth 1: bit i of the data is pixel
    // i, least significant bit first), for whole-row work on masks.
    unsigned char* GetData() { return m_uc_Data; }
    const unsigned char* GetData() const { return m_uc_Data; }

    // Whole-buffer operations
    void Clean(unsigned int value);
    void InvertBuffer();
    void CopyFrom(PixelBuffer* source, bool selection, bool safety, bool usedPixels);
    void ResizeInternalTo(int width, int height);
    bool CompareBuffer(PixelBuffer* other, bool withMasks);
    void AddSelectionMask();
    void CreateUsedPixelMask(int depth, bool withOwnMask);
    void UsedPixelMaskSet(int x, int y, unsigned int value);
    unsigned int UsedPixelMaskGet(int x, int y) const;
    void UsedPixelMaskClean();
    RectRegion GetUsedRegion(unsigned int value) const;
    RectRegion GetRegion() const;

    // Transforms in place
    int Rotate(int angle);
    void MirrorX();
    void MirrorY();
    void MirrorBuffer(bool leftRight);
    void ConvertColors(unsigned char* redTable, unsigned char* greenTable, unsigned char* blueTable);
    void SetFull(int x, int y, PixelBuffer* source, int sourceX, int sourceY);

    // Transforms into a new buffer, owned by the caller
    PixelBuffer* Rotate(double angle);
    PixelBuffer* Scale(int width, int height);
    void ScaleLineInBuffer(int sourceRow, PixelBuffer* target, int targetRow, bool selection, bool safety,
                           bool usedPixels);
    PixelBuffer* CreateNewImageFromRegion(RectRegion region);
    PixelBuffer* CreateNewImageFromSelected(RectRegion* region, PixelBuffer* mask);
    PixelBuffer* CreateBorderDistanceBuffer();
    PixelBuffer* GetExtendedBuffer(int left, int right, int top, int bottom, unsigned int fill);
    PixelBuffer* CreateIconFromBuffer(int maxWidth, int maxHeight);

    // Histograms
    void HistogramBW(PixelVector* bins);
    void HistogramRGB(PixelVector* red, PixelVector* green, PixelVector* blue);

    // Quarter turns normally build the turned pixels in a scratch copy; above this
    // data size (in bytes) they follow the pixel cycles within the buffer itself.
    // Returns the limit it replaces.
    static size_t SetQuarterTurnScratchLimit(size_t bytes);

private:
    friend struct PixelBufferAccess;
    // For results that are written whole: the pixels are left uncleared (masks are cleared).
    PixelBuffer(int width, int height, int depth, bool selectionMask, bool safetyMask, bool usedPixelMask,
                bool clear);
    unsigned int GetUnknownDepth() const;
    void SetRawUnknownDepth() const;
    void FreeAll();
    PixelBuffer* MakeCompanion(int depth, bool withOwnMask);
    PixelBuffer* TouchedFlagLayer() const;
    bool IsMaskFor(const PixelBuffer* mask) const;
    bool TurnPixels(int angle);
    PixelBuffer* ExtendedCopy(int left, int right, int top, int bottom, unsigned int fill, bool allMasks);

    bool m_b_SelectionMaskActive;
    PixelBuffer* m_p_SelectionMask;
    bool m_b_SafetyMaskActive;
    PixelBuffer* m_p_SafetyMask;
    bool m_b_Valid;
    unsigned char* m_uc_Data;
    int m_i_DataSize;
    int m_i_Depth;
    int m_i_Width;
    int m_i_Height;
    PixelBuffer* m_p_UsedPixelMask;
};

#endif

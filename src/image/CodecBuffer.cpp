#include "CodecBuffer.h"

#include "PixelPlane.h"

#include <cstring>

void CodecBuffer::Free::operator()(unsigned char* data) const
{
    PixelPlane::FreePixels(data);
}

bool CodecBuffer::Make(size_t bytes)
{
    m_p_Data.reset();
    // Uncleared, and not faulted in: Clear clears it, at the cost of the
    // pages a codec then writes.
    m_p_Data.reset(PixelPlane::AllocPixels(bytes, false, false));
    m_ui_Size = m_p_Data ? bytes : 0;
    return m_p_Data != nullptr;
}

unsigned char* CodecBuffer::Clear()
{
    // A row's worth is quicker written than its pages given back and
    // faulted in again.
    if (m_ui_Size < (size_t(1) << 20))
        std::memset(m_p_Data.get(), 0, m_ui_Size);
    else
        PixelPlane::ZeroUntouched(m_p_Data.get(), m_ui_Size);
    return m_p_Data.get();
}

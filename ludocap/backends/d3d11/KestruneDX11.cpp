#include "ludocap/backends/d3d11/KestruneDX11.h"

bool Dx11Calls::open(Device* d)
{
    device = d;
    device->GetImmediateContext(&context);
    if (!context)
        Debug_Info("FAILED GetFrameRing::GetImmediateContext FAILED\r\n");
    return context != nullptr;
}

CKestruneDX11& dx11BackEnd()
{
    static CKestruneDX11 backEnd;
    return backEnd;
}

CKestruneDX11::CKestruneDX11()
{
    registerBackEnd(GRAPHX_DX11, this);
}

CKestruneDX11::~CKestruneDX11()
{
    registerBackEnd(GRAPHX_DX11, nullptr);
}

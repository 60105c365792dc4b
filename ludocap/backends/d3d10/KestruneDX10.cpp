#include "ludocap/backends/d3d10/KestruneDX10.h"

CKestruneDX10& dx10BackEnd()
{
    static CKestruneDX10 backEnd;
    return backEnd;
}

CKestruneDX10::CKestruneDX10()
{
    registerBackEnd(GRAPHX_DX10, this);
}

CKestruneDX10::~CKestruneDX10()
{
    registerBackEnd(GRAPHX_DX10, nullptr);
}

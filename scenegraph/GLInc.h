#pragma once
// OpenGL 1.x with GLU and the few later entry points (multitexture, buffers,
// polygon offset) the scene uses; Mesa's libGL exports them all.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

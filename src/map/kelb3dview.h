/*
 * Declares an OpenGL widget that keeps its attitude in a model and its GL objects beside it,
 * created in initializeGL() and used by paintGL().
 */
#pragma once

#include "boardmodel.h"

#include <QtGui/QOpenGLFunctions>
#include <QtOpenGL/QOpenGLBuffer>
#include <QtOpenGL/QOpenGLShaderProgram>
#include <QtOpenGL/QOpenGLTexture>
#include <QtOpenGLWidgets/QOpenGLWidget>

// The board's attitude drawn with OpenGL: a flat textured box in
// perspective, the board's top view on its upper face.
class Kelb3DView : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit Kelb3DView(QWidget *parent = nullptr);
    ~Kelb3DView() override;

    void setRollPitchYaw(double roll, double pitch, double yaw);
    void setQuaternion(float w, float x, float y, float z);
    void setBackgroundColor(double r, double g, double b, double a);
    const BoardModel &model() const { return mModel; }

    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void scheduleUpdate();

    BoardModel mModel;
    // Owned here; null until initializeGL() fills them.
    QOpenGLTexture *mTextures[BoardModel::kFaces] = {};
    // Also the sign that initializeGL() has run: paintGL() and the destructor stop early while it
    // is null.
    QOpenGLShaderProgram *mProgram = nullptr;
    QOpenGLBuffer mVbo;
};

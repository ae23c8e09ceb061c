/*
 * Draws the textured board through OpenGL in a QOpenGLWidget. Setters change the model and, for
 * the attitude, queue a repaint. Qt calls initializeGL() once a context exists, which builds
 * textures, vertex buffer and shader program, and paintGL() then draws from these with the model's
 * current matrix. The destructor frees them.
 */
#include "kelb3dview.h"

#include <QtCore/QTimer>
#include <QtOpenGL/QOpenGLShader>

namespace {

const char *const kKelb3dVertexShader = R"(
attribute highp vec4 vertex;
attribute mediump vec4 texCoord;
varying mediump vec4 texc;
uniform mediump mat4 matrix;
void main(void)
{
    gl_Position = matrix * vertex;
    texc = texCoord;
}
)";

const char *const kKelb3dFragmentShader = R"(
uniform sampler2D texture;
varying mediump vec4 texc;
void main(void)
{
    gl_FragColor = texture2D(texture, texc.st);
}
)";

}

Kelb3DView::Kelb3DView(QWidget *parent)
    : QOpenGLWidget(parent)
{
    mModel.setBackground(palette().color(QPalette::Window));
    QSurfaceFormat format = this->format();
    // The format must be set before the widget gets its context; later changes have no effect on
    // it. Four samples smooth the box's edges.
    format.setSamples(4);
    setFormat(format);
}

Kelb3DView::~Kelb3DView()
{
    // Without a program initializeGL() never ran, so there are no GL objects to free.
    if (!mProgram) {
        return;
    }
    // GL objects can be freed only while their context is current.
    makeCurrent();
    mVbo.destroy();
    for (auto *&texture : mTextures) {
        delete texture;
        texture = nullptr;
    }
    delete mProgram;
    doneCurrent();
}

void Kelb3DView::setRollPitchYaw(double roll, double pitch, double yaw)
{
    mModel.setRollPitchYaw(roll, pitch, yaw);
    scheduleUpdate();
}

void Kelb3DView::setQuaternion(float w, float x, float y, float z)
{
    mModel.setQuaternion(w, x, y, z);
    scheduleUpdate();
}

void Kelb3DView::setBackgroundColor(double r, double g, double b, double a)
{
    mModel.setBackground(QColor::fromRgbF(float(r), float(g), float(b), float(a)));
}

void Kelb3DView::initializeGL()
{
    initializeOpenGLFunctions();
    const QList<QImage> images = BoardModel::faceImages();
    for (int i = 0; i < BoardModel::kFaces; i++) {
        mTextures[i] = new QOpenGLTexture(images.at(i));
        mTextures[i]->setMinificationFilter(QOpenGLTexture::Linear);
        mTextures[i]->setMagnificationFilter(QOpenGLTexture::Linear);
    }
    const QList<float> vertices = BoardModel::vertexData();
    mVbo.create();
    mVbo.bind();
    // The data is copied into the buffer, so the local list may go.
    mVbo.allocate(vertices.constData(), int(vertices.size() * sizeof(float)));
    mVbo.release();

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);

    auto *vshader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    vshader->compileSourceCode(kKelb3dVertexShader);
    auto *fshader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    fshader->compileSourceCode(kKelb3dFragmentShader);
    mProgram = new QOpenGLShaderProgram;
    mProgram->addShader(vshader);
    mProgram->addShader(fshader);
    // Locations take effect at link time, so they are bound before link(). paintGL() relies on the
    // same numbers 0 and 1.
    mProgram->bindAttributeLocation("vertex", 0);
    mProgram->bindAttributeLocation("texCoord", 1);
    mProgram->link();
    mProgram->bind();
    mProgram->setUniformValue("texture", 0);
}

void Kelb3DView::paintGL()
{
    const QColor bg = mModel.background();
    glClearColor(bg.redF(), bg.greenF(), bg.blueF(), bg.alphaF());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!mProgram) {
        return;
    }
    mProgram->bind();
    mProgram->setUniformValue("matrix", mModel.matrix(width(), height()));
    mVbo.bind();
    mProgram->enableAttributeArray(0);
    mProgram->enableAttributeArray(1);
    // Each vertex is five floats, three of position and two of texture: stride 20 bytes, texture
    // at byte 12. GL fills the missing w with 1.
    mProgram->setAttributeBuffer(0, GL_FLOAT, 0, 3, 5 * sizeof(GLfloat));
    mProgram->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(GLfloat), 2, 5 * sizeof(GLfloat));
    for (int i = 0; i < BoardModel::kFaces; i++) {
        mTextures[i]->bind();
        // Each face owns four vertices in a row: face 2 draws 8 to 11.
        glDrawArrays(GL_TRIANGLE_FAN, i * 4, 4);
    }
    mTextures[BoardModel::kFaces - 1]->release();
    mProgram->disableAttributeArray(0);
    mProgram->disableAttributeArray(1);
    mProgram->release();
    mVbo.release();
}

void Kelb3DView::scheduleUpdate()
{
    QTimer::singleShot(1, this, qOverload<>(&QWidget::update));
}

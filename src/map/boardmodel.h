#pragma once

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QMatrix4x4>

// The board drawn by the attitude views: a flat box of six textured faces,
// its attitude (angles in degrees or a quaternion) and the chain of matrices
// that puts it on screen. The OpenGL view and its painter stand-in share it,
// so both draw the same picture.
class BoardModel
{
public:
    static constexpr int kFaces = 6;
    static constexpr int kFloatsPerVertex = 5;

    void setRollPitchYaw(double roll, double pitch, double yaw);
    void setQuaternion(float w, float x, float y, float z);
    void setBackground(const QColor &color) { mBackground = color; }
    QColor background() const { return mBackground; }
    double roll() const { return mRoll; }
    double pitch() const { return mPitch; }
    double yaw() const { return mYaw; }
    bool usesQuaternion() const { return mUseQuaternion; }

    // Perspective, camera and attitude for a view of that size.
    QMatrix4x4 matrix(int width, int height) const;
    // 30 degrees, widened for a view taller than wide.
    static double verticalFieldOfView(int width, int height);
    // Per face, per corner: x, y, z, s, t.
    static QList<float> vertexData();
    // The picture of each face, in face order.
    static QList<QImage> faceImages();

private:
    float mRoll = 0.0f;
    float mPitch = 0.0f;
    float mYaw = 0.0f;
    float mQuat[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    bool mUseQuaternion = false;
    QColor mBackground;
};

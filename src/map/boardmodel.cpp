/*
 * Supplies geometry, textures and transform for drawing the board as a flattened cube. vertexData
 * and faceImages follow the face order of kBoardCorners, so image i belongs to the i-th group of
 * four vertices. matrix turns the attitude set last, angles or quaternion, into the transform for
 * those vertices.
 */
#include "boardmodel.h"

#include <QtGui/QPainter>
#include <QtGui/QQuaternion>

#include <algorithm>

namespace {

// Corners of the unit cube per face.
constexpr int kBoardCorners[6][4][3] = {
    {{+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}, {+1, +1, -1}}, {{+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1}},
    {{+1, -1, +1}, {+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1}}, {{-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1}, {-1, +1, -1}},
    {{+1, -1, +1}, {-1, -1, +1}, {-1, -1, -1}, {+1, -1, -1}}, {{-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1}},
};

QImage boardModelGreyImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    QPen pen(QColor(1, 1, 1));
    pen.setWidth(6);
    painter.setPen(pen);
    // The outline is centred on the image's edge, so only about half the pen's width shows.
    painter.drawRect(0, 0, w - 1, h - 1);
    return image;
}

}

void BoardModel::setRollPitchYaw(double roll, double pitch, double yaw)
{
    mRoll = float(roll);
    mPitch = float(pitch);
    mYaw = float(yaw);
    mUseQuaternion = false;
}

// Replaces the angles in matrix until setRollPitchYaw is called again; the stored angles stay as
// they were.
void BoardModel::setQuaternion(float w, float x, float y, float z)
{
    mQuat[0] = w;
    mQuat[1] = x;
    mQuat[2] = y;
    mQuat[3] = z;
    mUseQuaternion = true;
}

double BoardModel::verticalFieldOfView(int width, int height)
{
    const double aspect = double(width) / double(height == 0 ? 1 : height);
    // A 400 x 800 view has aspect 0.5 and gets 60 degrees, which keeps the board from being cut
    // off at the sides; 800 x 400 stays at 30.
    return 30.0 / std::min(aspect, 1.0);
}

QMatrix4x4 BoardModel::matrix(int width, int height) const
{
    const float aspect = float(width) / float(height == 0 ? 1 : height);
    // Each call multiplies from the right, so a vertex meets them in reverse: flattened first,
    // then roll, pitch and yaw, then the two half turns, the camera distance and the projection.
    // Scaling after the rotation would distort the tilted board.
    QMatrix4x4 m;
    m.perspective(float(verticalFieldOfView(width, height)), aspect, 0.5f, 5.0f);
    m.translate(0.0f, 0.0f, -1.2f);
    m.rotate(180.0f, 0.0f, 1.0f, 0.0f);
    m.rotate(180.0f, 0.0f, 0.0f, 1.0f);
    if (mUseQuaternion) {
        m.rotate(QQuaternion(mQuat[0], mQuat[1], mQuat[2], mQuat[3]));
    } else {
        m.rotate(mYaw, 0.0f, 1.0f, 0.0f);
        m.rotate(mPitch, 1.0f, 0.0f, 0.0f);
        m.rotate(mRoll, 0.0f, 0.0f, 1.0f);
    }
    m.scale(1.0f, 0.2f, 1.0f);
    return m;
}

QList<float> BoardModel::vertexData()
{
    QList<float> data;
    data.reserve(kFaces * 4 * kFloatsPerVertex);
    for (int face = 0; face < kFaces; face++) {
        for (int corner = 0; corner < 4; corner++) {
            data.append(0.2f * kBoardCorners[face][corner][0]);
            data.append(0.2f * kBoardCorners[face][corner][1]);
            data.append(0.2f * kBoardCorners[face][corner][2]);
            // Corners 0 to 3 get the texture coordinates (1,1), (0,1), (0,0) and (1,0).
            data.append(corner == 0 || corner == 3 ? 1.0f : 0.0f);
            data.append(corner == 0 || corner == 1 ? 1.0f : 0.0f);
        }
    }
    return data;
}

QList<QImage> BoardModel::faceImages()
{
    const QImage edge = boardModelGreyImage(512, 102);
    const QImage plain = boardModelGreyImage(512, 512);
    QImage top = QImage(QStringLiteral(":/res/images/board_top.png")).convertToFormat(QImage::Format_RGB32).mirrored();
    if (top.isNull()) {
        top = plain;
    }
    // Faces 1 and 4 are the broad sides at y = +1 and y = -1. The other four are flattened to a
    // fifth of their height, hence the 512 x 102 picture.
    return {edge, plain, edge, edge, top, edge};
}

// The world in front of the simulated cameras, shared by every process of
// the board through a small file under the board root ("/var/run/sim/
// camera.state"): which cameras are plugged, scripted motion in front of
// the parked car, day or night. The simulator changes it; the processes
// that read camera frames consult it for every frame.
//
// Thread contract: any thread of any process; each field is one atomic word.
#pragma once

#include <string>

enum SimCameraId { SIM_CAMERA_FRONT = 0, SIM_CAMERA_REAR = 1 };

// Which camera a device path stands for: "/dev/video7" is the front
// camera, every other "/dev/video<n>" the rear one; -1 for other paths.
int SimCameraForDevice(const char* device);

// Board path of a camera's recorded source: a file (or a link to one) of
// raw I420 frames at the size the camera is opened with, shown in a loop in
// place of the scene. Read when the camera is opened.
const char* SimCameraSourcePath(int camera);
// A host file as a camera's source (the world in front of the camera is
// the simulator's, not the board's): the simulator (process `pid`) holds
// it open as descriptor `fd` and the camera reads it through that
// descriptor when no board file is at SimCameraSourcePath. pid 0 clears it.
void SimCameraSetHostSource(int camera, int pid, int fd);
// "/proc/PID/fd/FD" of the held source, "" when there is none.
std::string SimCameraHostSource(int camera);

bool SimCameraPlugged(int camera);
void SimCameraSetPlugged(int camera, bool plugged);
bool SimCameraMotion();
void SimCameraSetMotion(bool on);
bool SimCameraNight();
void SimCameraSetNight(bool night);

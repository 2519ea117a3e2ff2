// The recorder daemon's core: command line, start-up, the main message loop
// and the shutdown sequence, with the globals they share.
//
// Thread contract: everything here belongs to the main thread, except
// dvr_last_error (also written by signal handlers and other tasks, always
// bounded) and brun (cleared by the main thread only).
#pragma once

#include "dvr.h"
#include "dvr_config.h"
#include "dvr_display.h"
#include "dvr_message.h"
#include "dvr_pcm.h"

enum {
    DVR_MSG_COUNT = 10,
    DVR_MSG_SIZE = 128,
    DVR_LAST_ERROR_SIZE = 50,
    DVR_CFG_PATH_SIZE = 128,
};

extern DVR_MSG_HANDLE hMsg;
extern DVR_HANDLE hDvr;
extern DVRDSP_HANDLE hDsp;
extern DVRPCM_HANDLE pcmplayer;
extern volatile int brun;
extern int g_prev_start;          // 1 in preview-only mode (no storage)
extern char dvr_last_error[DVR_LAST_ERROR_SIZE];
extern long g_RunTime;            // "-runtime" ms, 0 = off
extern char g_cfgpath[DVR_CFG_PATH_SIZE];
extern int g_hascfg;
extern char g_topdir[DVR_CFG_PATH_SIZE];
extern unsigned char* g_RecvBuffer;  // DVR_MSG_SIZE bytes
extern DvrDisplayParam g_DispParam;
extern DvrRecParam g_RecParam;
extern DvrMediaParam g_MediaParam;
extern int g_PowerDownCode;       // 0 none, else handed to the MCU at exit
extern int g_DevWidth;            // size of the stand-alone screen
extern int g_DevHeight;

// Writes the reason of the end, cut to 49 characters.
void DvrSetLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct FileManInfo;
// The storage manager's start parameters (start-up and re-preparation).
void DvrFillFileManInfo(FileManInfo* info);

int parse_arg(int argc, char** argv);
// Exit handler: tells bbui that the recorder ends.
void quit();

// The whole daemon: start-up, loop, shutdown. Returns the exit status.
int DvrAppMain(int argc, char** argv);

enum DvrLoopResult { DVR_LOOP_CONTINUE, DVR_LOOP_END };
// Handles one received message (the main loop's table).
DvrLoopResult DvrLoopHandleMessage(const DvrMsg* message);
// Runs until a handler ends the daemon, the run time passes or a signal.
void DvrMainLoop();
// The shutdown sequence; returns the exit status.
int DvrShutdown();

// Puts the core's globals and the loop's own flags back to their load
// values (tests).
void DvrCoreReset();
void DvrLoopResetState();

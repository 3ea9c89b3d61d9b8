#pragma once

// Labels of the program's serial dispatch queues. A queue's label names its
// thread (last 15 characters) and appears in its log lines.
namespace kelvo {

// Capture-folder watching (background priority).
inline constexpr const char* kDirectoryWatcherQueueLabel = "com.tessmarkworks.Kelvo.ScreenCaptureStore.DirectoryWatcher";
// Intake of files dropped into the shared folder by the share extension.
inline constexpr const char* kSharedFilesHandlerQueueLabel = "com.tessmarkworks.SharedFilesHandler";
// Reading and writing the share-state file.
inline constexpr const char* kShareStatesServiceQueueLabel = "com.tessmarkworks.Kelvo.ShareStatesServiceQueue";
// Share-state and upload-progress sets.
inline constexpr const char* kStatesSetQueueLabel = "com.kelvo.statesSetQueue";
inline constexpr const char* kProgressSetQueueLabel = "com.kelvo.progressSetQueue";
inline constexpr const char* kTextRecognitionQueueLabel = "com.tessmarkworks.TextRecognitionQueue";
inline constexpr const char* kGifGeneratorTasksQueueLabel = "com.kelvo.GIFGeneratorTasksQueue";
inline constexpr const char* kFiltersManagerQueueLabel = "com.kelvo.filtersManagerQueue";
inline constexpr const char* kCaptureDevicesManagerQueueLabel = "com.kelvo.CaptureDevicesManager_Queue";
inline constexpr const char* kWebcamSessionQueueLabel = "com.webcamsession.queue";
inline constexpr const char* kVideoSampleBufferQueueLabel = "ScreenRecorder.VideoSampleBufferQueue";
inline constexpr const char* kAudioSampleBufferQueueLabel = "com.AudioRecorder.SampleBuffer";

}  // namespace kelvo

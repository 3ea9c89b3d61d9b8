<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="alertspresenter_error_title">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="alertspresenter_close_btn_title">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="screenshot_size_regular">
        <source>Regular</source>
        <translation>Regular</translation>
    </message>
    <message id="screenshot_size_large">
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message id="video_quality_low">
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message id="video_quality_medium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="video_quality_high">
        <source>High</source>
        <translation>High</translation>
    </message>
    <message id="title_screenshot">
        <source>Screenshot</source>
        <translation>Screenshot</translation>
    </message>
    <message id="title_screencast">
        <source>Screencast</source>
        <translation>Screencast</translation>
    </message>
    <message id="title_gif">
        <source>GIF</source>
        <translation>GIF</translation>
    </message>
    <message id="title_item">
        <source>File</source>
        <translation>File</translation>
    </message>
    <!-- Selection tool: the program's own overlay and window picker. -->
    <message id="selectiontool_pointer_busy">
        <source>Another program is using the pointer or the keyboard. Close its menu or selection and try again.</source>
        <translation>Another program is using the pointer or the keyboard. Close its menu or selection and try again.</translation>
    </message>
    <message id="selectiontool_already_running">
        <source>A selection is already running.</source>
        <translation>A selection is already running.</translation>
    </message>
    <!-- User notifications -->
    <message id="usernotificationtitle_paste_format">
        <source>%1 copied to clipboard</source>
        <translation>%1 copied to clipboard</translation>
    </message>
    <message id="usernotificationtitle_errorUploading_format">
        <source>%1 could not be uploaded</source>
        <translation>%1 could not be uploaded</translation>
    </message>
    <message id="usernotificationsubtitle_errorUploading">
        <source>Please try again.</source>
        <translation>Please try again.</translation>
    </message>
    <message id="usernotificationtitle_convertingGIF">
        <source>Converting to GIF…</source>
        <translation>Converting to GIF…</translation>
    </message>
    <message id="usernotificationtitle_linkReadyToPaste">
        <source>Link ready to paste</source>
        <translation>Link ready to paste</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingScreenshot">
        <source>Your screenshot is being uploaded.</source>
        <translation>Your screenshot is being uploaded.</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingGIF">
        <source>Your GIF is being uploaded.</source>
        <translation>Your GIF is being uploaded.</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingScreencast">
        <source>Your screen recording is being uploaded.</source>
        <translation>Your screen recording is being uploaded.</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingOther">
        <source>Your file is being uploaded.</source>
        <translation>Your file is being uploaded.</translation>
    </message>
    <message id="usernotificationtitle_uploaded">
        <source>Upload complete</source>
        <translation>Upload complete</translation>
    </message>
    <message id="usernotificationtitle_share">
        <source>Link copied</source>
        <translation>Link copied</translation>
    </message>
    <message id="usernotificationsubtitle_share">
        <source>The link is on your clipboard.</source>
        <translation>The link is on your clipboard.</translation>
    </message>
    <message id="usernotificationtitle_filesaved">
        <source>File saved</source>
        <translation>File saved</translation>
    </message>
    <message id="usernotificationsubtitle_savedScreenshot">
        <source>Your screenshot was saved.</source>
        <translation>Your screenshot was saved.</translation>
    </message>
    <message id="usernotificationsubtitle_savedScreencast">
        <source>Your screen recording was saved.</source>
        <translation>Your screen recording was saved.</translation>
    </message>
    <message id="usernotificationsubtitle_savedGIF">
        <source>Your GIF was saved.</source>
        <translation>Your GIF was saved.</translation>
    </message>
    <message id="usernotificationtitle_textRecognized">
        <source>Text copied</source>
        <translation>Text copied</translation>
    </message>
    <message id="usernotificationsubtitle_textRecognized">
        <source>The recognized text is on your clipboard.</source>
        <translation>The recognized text is on your clipboard.</translation>
    </message>
    <message id="usernotificationtitle_notRecognized">
        <source>No text found</source>
        <translation>No text found</translation>
    </message>
    <message id="usernotificationsubtitle_textNotRecognized">
        <source>No text was recognized in the image.</source>
        <translation>No text was recognized in the image.</translation>
    </message>
</context>
</TS>

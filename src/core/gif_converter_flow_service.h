#pragma once

namespace kelvo {

// The GIF conversion flow. Container key `gifConverterFlowService`.
class GIFConverterFlowService {
 public:
  virtual ~GIFConverterFlowService() = default;
};

}  // namespace kelvo

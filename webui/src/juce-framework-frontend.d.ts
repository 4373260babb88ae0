// Types for the parts of JUCE's frontend bridge library that the page uses.
declare module "juce-framework-frontend" {
  export interface ListenerList {
    addListener(fn: () => void): number;
    removeListener(id: number): void;
  }

  export interface SliderState {
    getScaledValue(): number;
    setNormalisedValue(value: number): void;
    sliderDragStarted(): void;
    sliderDragEnded(): void;
    valueChangedEvent: ListenerList;
    propertiesChangedEvent: ListenerList;
  }

  export interface ToggleState {
    getValue(): boolean;
    setValue(value: boolean): void;
    valueChangedEvent: ListenerList;
    propertiesChangedEvent: ListenerList;
  }

  export function getNativeFunction(name: string): (...args: unknown[]) => Promise<unknown>;
  export function getSliderState(name: string): SliderState;
  export function getToggleState(name: string): ToggleState;
  export function getNativeFunction(name: string): (...args: unknown[]) => Promise<unknown>;
}
